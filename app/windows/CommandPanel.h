#pragma once
// The command panel at the top of the main window: volume name (32 characters) with its help
// button, close-disc and quick-erase boxes, the drive box and the speed box.

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace quillmere {

class Languages;
class TDriveComboBox;

class CommandPanel : public QWidget
{
    Q_OBJECT
public:
    explicit CommandPanel(QWidget* parent = nullptr);

    void ApplyCaptions(const Languages& languages);

    QLineEdit* VolumeName() const { return m_volumeName; }
    QToolButton* VolumeHelp() const { return m_volumeHelp; }
    QCheckBox* CloseDisc() const { return m_closeDisc; }
    QCheckBox* QuickErase() const { return m_quickErase; }
    TDriveComboBox* DriveBox() const { return m_driveBox; }
    TDriveComboBox* SpeedBox() const { return m_speedBox; }

private:
    QLabel* m_volumeLabel;
    QLineEdit* m_volumeName;
    QToolButton* m_volumeHelp;
    QCheckBox* m_closeDisc;
    QCheckBox* m_quickErase;
    QLabel* m_driveLabel;
    TDriveComboBox* m_driveBox;
    QLabel* m_speedLabel;
    TDriveComboBox* m_speedBox;
};

} // namespace quillmere
