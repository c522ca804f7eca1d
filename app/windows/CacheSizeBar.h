#pragma once
// The recorder cache bar of the data and audio pages: 10 to 128 MByte, with a value label
// ("64 MByte") that follows the bar while it moves.

#include <QWidget>

class QLabel;
class QSlider;

namespace quillmere {

class CacheSizeBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMinimum = 10;
    static constexpr int kMaximum = 128;
    // A stored size below this reads as this.
    static constexpr int kSmallestStored = 16;

    CacheSizeBar(const QString& barName, QWidget* parent);

    void SetCaption(const QString& caption);
    // Applies the rule for stored values: below 16 becomes 16, above the bar's end its end.
    void SetStoredValue(int megabytes);
    int Value() const;

    QSlider* Bar() const { return m_bar; }
    QLabel* ValueLabel() const { return m_value; }
    QLabel* CaptionLabel() const { return m_caption; }

private:
    void ShowValue(int megabytes);

    QLabel* m_caption;
    QSlider* m_bar;
    QLabel* m_value;
};

} // namespace quillmere
