#pragma once
// The name template, its increment and the list of tags, as pages 4 and 6 of the settings
// window show them.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

namespace quillmere {

class VolumeNameFields : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLargestIncrement = 99999999;

    VolumeNameFields(const QString& editName, const QString& incrementName, QWidget* parent);

    void SetCaptions(const QString& name, const QString& increment, const QString& tagsCaption,
                     const QString& tags);
    void SetValues(const QString& name, int increment);
    QString Name() const;
    int Increment() const;

private:
    QLabel* m_nameCaption;
    QLineEdit* m_name;
    QLabel* m_incrementCaption;
    QSpinBox* m_increment;
    QLabel* m_tagsCaption;
    QPlainTextEdit* m_tags;
};

} // namespace quillmere
