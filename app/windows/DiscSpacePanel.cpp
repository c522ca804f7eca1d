#include "DiscSpacePanel.h"

#include "DisplayFormats.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quillmere {
namespace {

QLabel* MarkupLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The section 27 texts carry bold and colour tags; the values put into them are numbers.
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

DiscSpacePanel::DiscSpacePanel(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(52);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(3);
    auto* totals = new QVBoxLayout;
    m_dataLabel = MarkupLabel(this);
    m_audioLabel = MarkupLabel(this);
    totals->addWidget(m_dataLabel);
    totals->addWidget(m_audioLabel);
    row->addLayout(totals);
    auto* counts = new QVBoxLayout;
    m_filesLabel = MarkupLabel(this);
    m_foldersLabel = MarkupLabel(this);
    counts->addWidget(m_filesLabel);
    counts->addWidget(m_foldersLabel);
    row->addLayout(counts);
    for (Panel& panel : m_panels) {
        panel.frame = new QFrame(this);
        panel.frame->setFrameShape(QFrame::StyledPanel);
        panel.frame->setAutoFillBackground(true);
        panel.frame->setMinimumWidth(70);
        auto* column = new QVBoxLayout(panel.frame);
        column->setContentsMargins(2, 1, 2, 1);
        column->setSpacing(0);
        panel.caption = new QLabel(panel.frame);
        panel.caption->setTextFormat(Qt::PlainText);
        panel.caption->setAlignment(Qt::AlignCenter);
        panel.percent = MarkupLabel(panel.frame);
        column->addWidget(panel.caption);
        column->addWidget(panel.percent);
        row->addWidget(panel.frame);
    }
    row->addStretch(1);
    m_normalFont = m_panels[kPanelHdDvd].percent->font();
}

void DiscSpacePanel::Show(const DiscSpaceState& state)
{
    m_state = state;
    m_dataLabel->setText(state.dataLabel);
    m_audioLabel->setText(state.audioLabel);
    m_filesLabel->setText(state.filesLabel);
    m_foldersLabel->setText(state.foldersLabel);
    m_dataLabel->setAccessibleName(m_dataLabel->text());
    for (size_t i = 0; i < kPanelCount; ++i) {
        const PanelState& shown = state.panels[i];
        Panel& panel = m_panels[i];
        panel.frame->setVisible(shown.visible);
        QPalette palette = panel.frame->palette();
        palette.setColor(QPalette::Window, ColorFromStored(int(shown.colour)));
        palette.setColor(QPalette::WindowText, Qt::black);
        panel.frame->setPalette(palette);
        panel.caption->setText(shown.caption);
        panel.percent->setText(shown.percentText);
        QFont font = m_normalFont;
        if (shown.smallFont)
            font.setPointSize(7);
        panel.percent->setFont(font);
        panel.frame->setToolTip(shown.hint);
        panel.caption->setToolTip(shown.hint);
        panel.percent->setToolTip(shown.hint);
        panel.frame->setAccessibleName(shown.caption);
        panel.frame->setAccessibleDescription(shown.hint);
        panel.percent->setAccessibleName(shown.caption);
    }
}

} // namespace quillmere
