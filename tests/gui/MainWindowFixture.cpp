#include "MainWindowFixture.h"

#include "ProgramFolders.h"
#include "SafeTextBrowser.h"
#include "core/ConfigTable.h"

#include <gtest/gtest.h>

namespace quillmere::test {

MainWindowFixture::MainWindowFixture(std::optional<vdrive::MediumKind> medium) : home(medium) {}

MainWindowFixture::~MainWindowFixture()
{
    if (m_window)
        m_window->Job().End(m_window->Job().Current());
    m_window.reset();
}

void MainWindowFixture::WriteConfig(const std::vector<std::pair<QString, QString>>& keys)
{
    ConfigTable table;
    const std::filesystem::path file = home.Home() / "Quillmere.cfg";
    (void)table.LoadConfig(file);
    for (const auto& [key, value] : keys)
        table.WriteSetting(key, value);
    ASSERT_TRUE(table.SaveConfig(file).Ok());
}

TFormMasterKVX& MainWindowFixture::Start(QStringList parameters)
{
    MainWindowDependencies dependencies;
    dependencies.folders = ProgramFolders(home.Home());
    dependencies.parameters = std::move(parameters);
    dependencies.aspiLibraryPath = VirtualRecorderLibrary();
    dependencies.dialogs = &dialogs;
    dependencies.urlOpener = &browser;
    dependencies.screens = {{0, 0, 1280, 1024}};
    dependencies.systemOnline = systemOnline;
    if (!std::filesystem::exists(home.Home() / "Quillmere.cfg"))
        dialogs.AnswerMessage(Answer::No); // the first start's update question
    m_window = std::make_unique<TFormMasterKVX>(dependencies);
    m_window->Start();
    return *m_window;
}

QString MainWindowFixture::LogText() const
{
    return m_window->LogView()->toPlainText();
}

} // namespace quillmere::test
