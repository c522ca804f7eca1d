#include "SettingsPage.h"

#include "MainWindowServices.h"
#include "PlainText.h"

#include <QAbstractButton>
#include <QLabel>

namespace quillmere {

SettingsPage::SettingsPage(int page, IMainWindowServices& services, QWidget* parent)
    : QWidget(parent), m_page(page), m_services(services)
{
}

const Languages& SettingsPage::Texts() const
{
    return m_services.Langs();
}

void SettingsPage::SetCaption(QAbstractButton* button, const QString& text, const QString& hint)
{
    button->setText(text);
    button->setAccessibleName(text.trimmed());
    if (!hint.isEmpty()) {
        button->setToolTip(PlainToolTip(hint));
        button->setAccessibleDescription(hint);
    }
}

void SettingsPage::SetCaption(QLabel* label, const QString& text)
{
    SetPlainText(label, text);
    label->setAccessibleName(text.trimmed());
}

} // namespace quillmere
