#include "SelectLanguageWindow.h"

#include "LanguageFolder.h"
#include "MainWindowServices.h"
#include "core/AppFolders.h"
#include "core/Languages.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmere {

TFormSelectLanguage::TFormSelectLanguage(IMainWindowServices& services, QWidget* parent)
    : QDialog(parent), m_services(services)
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
    m_list->addItems(BuiltInLanguageNames());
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

bool TFormSelectLanguage::Run(IMainWindowServices& services, QWidget* parent)
{
    TFormSelectLanguage picker(services, parent);
    picker.exec();
    return picker.Switched();
}

QString TFormSelectLanguage::ChosenLanguage() const
{
    const QListWidgetItem* item = m_list->currentItem();
    return item ? item->text().toUpper() : QString::fromLatin1(kEnglishLanguage);
}

void TFormSelectLanguage::done(int result)
{
    // Every way out installs, the close box included: the first start needs the files.
    if (!m_installed) {
        m_installed = true;
        m_switched = Install(ChosenLanguage());
    }
    QDialog::done(result);
}

bool TFormSelectLanguage::Install(const QString& chosen)
{
    const std::filesystem::path folder = m_services.Folders().languagesFolder;
    bool chosenWritten = false;
    for (const QString& name : BuiltInLanguageNames()) {
        const Status written =
            WriteLanguageFile(folder, name, QString::fromUtf8(BuiltInLanguageFile(name)));
        if (!written)
            m_services.AddLog(m_services.Langs().GetLangTextWith(
                                  3, 122,
                                  {{QStringLiteral("<#name>"), name},
                                   {QStringLiteral("<#error>"), ErrorMessage(written.GetError())}}),
                              false, true);
        else if (name == chosen)
            chosenWritten = true;
    }
    if (!chosenWritten)
        return false;
    const Languages::ChangeOutcome outcome =
        m_services.Langs().ChangeLanguage(chosen, true, folder, m_services.Settings().Language,
                                          [this] { return m_services.SaveConfig(); });
    if (outcome.languageSet)
        emit m_services.Signals().languageChanged();
    return outcome.languageSet && outcome.language == chosen;
}

} // namespace quillmere
