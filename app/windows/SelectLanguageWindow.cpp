#include "SelectLanguageWindow.h"

#include "core/Languages.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmere {

TFormSelectLanguage::TFormSelectLanguage(const QStringList& names, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormSelectLanguage"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    // Not translated: the language is what is being chosen.
    setWindowTitle(QStringLiteral("Select your Language"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ListBoxLanguages"));
    m_list->setAccessibleName(windowTitle());
    m_list->setSortingEnabled(true);
    m_list->addItems(names);
    const auto english = m_list->findItems(QString::fromLatin1(kEnglishLanguage), Qt::MatchExactly);
    if (!english.isEmpty())
        m_list->setCurrentItem(english.front());
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("ButtonOK"));
    m_ok->setAccessibleName(m_ok->text());
    m_ok->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(260, 300);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

QString TFormSelectLanguage::ChosenLanguage() const
{
    const QListWidgetItem* item = m_list->currentItem();
    return item ? item->text().toUpper() : QString::fromLatin1(kEnglishLanguage);
}

} // namespace quillmere
