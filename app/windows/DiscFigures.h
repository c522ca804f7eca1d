#pragma once
// What the disc windows show of the medium in the selected drive: the figures read in one go,
// and the caption and value rows that show them.

#include <QLocale>
#include <QString>

#include <array>
#include <cstdint>

class QGridLayout;
class QLabel;
class QWidget;

namespace quillmere {

namespace recorder {
class TVrexBurnerPro;
}

struct DiscFigures
{
    int mediumType = 0; // 0: no medium or one the drive does not know
    bool erasable = false;
    uint64_t freeBlocks = 0;
    uint64_t totalBlocks = 0;

    // A drive may report more free than total blocks on a damaged disc: used is never negative.
    uint64_t UsedBlocks() const { return totalBlocks > freeBlocks ? totalBlocks - freeBlocks : 0; }
};

DiscFigures ReadDiscFigures(recorder::TVrexBurnerPro& burner);

// blocks of 2048 bytes as "702.83 MByte" (2^20 bytes; 64-bit, so a BD's 25 GB stay right).
QString MegabyteText(uint64_t blocks, const QLocale& locale = QLocale());

// Caption and value labels, one row each, in a grid of the owner. Values are plain text; the
// erasable and medium values are bold.
class TDiscFigureRows
{
public:
    enum Row
    {
        kErasable,
        kMedium,
        kFree,
        kUsed,
        kTotal,
        kRowCount
    };

    TDiscFigureRows(QWidget* owner, QGridLayout* grid, bool withErasable);

    // The caption is also the accessible name of its value.
    void SetCaption(Row row, const QString& caption);
    // Every value becomes "???".
    void ShowUnknown();
    void Show(const DiscFigures& figures, const QString& erasableText);
    QString Value(Row row) const;

private:
    std::array<QLabel*, kRowCount> m_captions{};
    std::array<QLabel*, kRowCount> m_values{};
};

} // namespace quillmere
