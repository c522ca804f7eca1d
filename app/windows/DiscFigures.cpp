#include "windows/DiscFigures.h"

#include "core/TextHelpers.h"
#include "recorder/VrexBurnerPro.h"

#include <QGridLayout>
#include <QLabel>

namespace quillmere {

DiscFigures ReadDiscFigures(recorder::TVrexBurnerPro& burner)
{
    DiscFigures figures;
    figures.mediumType = burner.MediumType();
    if (figures.mediumType == 0)
        return figures;
    figures.erasable = burner.IsErasable();
    figures.freeBlocks = burner.GetFreeBlocks();
    figures.totalBlocks = burner.GetDiscCapacity();
    return figures;
}

QString MegabyteText(uint64_t blocks, const QLocale& locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    const double megabytes = double(blocks) * 2048.0 / 1048576.0;
    return plain.toString(megabytes, 'f', 2) + QStringLiteral(" MByte");
}

TDiscFigureRows::TDiscFigureRows(QWidget* owner, QGridLayout* grid, bool withErasable)
{
    int gridRow = 0;
    for (int row = withErasable ? kErasable : kMedium; row < kRowCount; ++row, ++gridRow) {
        auto* caption = new QLabel(owner);
        auto* value = new QLabel(owner);
        for (QLabel* label : {caption, value})
            label->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        if (row == kErasable || row == kMedium) {
            QFont font = value->font();
            font.setBold(true);
            value->setFont(font);
        }
        caption->setBuddy(value);
        grid->addWidget(caption, gridRow, 0);
        grid->addWidget(value, gridRow, 1, Qt::AlignRight);
        m_captions[size_t(row)] = caption;
        m_values[size_t(row)] = value;
    }
}

void TDiscFigureRows::SetCaption(Row row, const QString& caption)
{
    if (!m_captions[size_t(row)])
        return;
    m_captions[size_t(row)]->setText(caption);
    m_captions[size_t(row)]->setAccessibleName(caption);
    m_values[size_t(row)]->setAccessibleName(caption);
}

void TDiscFigureRows::ShowUnknown()
{
    for (QLabel* value : m_values)
        if (value)
            value->setText(QStringLiteral("???"));
}

void TDiscFigureRows::Show(const DiscFigures& figures, const QString& erasableText)
{
    const std::array<QString, kRowCount> texts = {
        erasableText,
        MediumTypeName(figures.mediumType),
        MegabyteText(figures.freeBlocks),
        MegabyteText(figures.UsedBlocks()),
        MegabyteText(figures.totalBlocks),
    };
    for (size_t row = 0; row < texts.size(); ++row)
        if (m_values[row])
            m_values[row]->setText(texts[row]);
}

QString TDiscFigureRows::Value(Row row) const
{
    return m_values[size_t(row)] ? m_values[size_t(row)]->text() : QString();
}

} // namespace quillmere
