#include "GettingStartedPanel.h"

#include "core/Languages.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmere {

GettingStartedPanel::GettingStartedPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PanelGettingStarted"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_help = new QPushButton(this);
    m_help->setObjectName(QStringLiteral("ButtonOnlineHelp"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(m_text);
    layout->addWidget(m_help, 0, Qt::AlignCenter);
    layout->addStretch(1);
}

void GettingStartedPanel::ApplyCaptions(const Languages& languages)
{
    m_text->setText(languages.GetLangText(2, 35));
    m_help->setText(languages.GetLangText(2, 24));
    m_help->setToolTip(languages.GetLangText(2, 25));
    m_help->setAccessibleName(languages.GetLangText(2, 24));
    setAccessibleName(languages.GetLangText(2, 35));
}

} // namespace quillmere
