#pragma once
// The drive the data and audio pages of the settings window speak of: its entry text and its
// device name with a colon ("sr0:"), both bold.

#include <QWidget>

class QLabel;

namespace quillmere {

class DriveLabels : public QWidget
{
    Q_OBJECT
public:
    // The object names of the two bold labels start with `prefix` ("LabelData").
    DriveLabels(const QString& prefix, QWidget* parent);

    void SetCaptions(const QString& drive, const QString& letter);
    void SetDrive(const QString& name, const QString& letter);

private:
    QLabel* m_driveCaption;
    QLabel* m_drive;
    QLabel* m_letterCaption;
    QLabel* m_letter;
};

} // namespace quillmere
