#pragma once
// A program home with the fake main window services for the settings and language window tests:
// the configuration is read from the home's file as a start of the program reads it, and the
// built-in languages can be put into the languages folder.

#include "FakeMainWindowServices.h"
#include "GuiTestSupport.h"
#include "LanguageFolder.h"
#include "core/Settings.h"
#include "windows/SettingsWindow.h"

#include <QApplication>
#include <QPointer>
#include <gtest/gtest.h>
#include <memory>

namespace quillmere::test {

class SettingsFixture
{
public:
    SettingsFixture() { Start(); }
    ~SettingsFixture() { CloseWindows(); }

    FakeMainWindowServices& Services() { return *m_services; }
    const std::filesystem::path& LanguagesFolder() { return Services().Folders().languagesFolder; }
    ScriptedDialogs& Dialogs() { return Services().dialogs; }

    // As the program starts: the configuration file is read and applied.
    void Start()
    {
        m_services = std::make_unique<FakeMainWindowServices>(m_home.Home());
        ConfigTable& table = m_services->Config();
        (void)table.LoadConfig(m_services->Folders().configFile);
        ApplyEnvironment environment;
        environment.screens = {{0, 0, 1280, 1024}};
        environment.defaultWavFolder = m_services->Folders().wavFolder;
        m_services->Settings() = ApplyConfig(table, environment);
    }
    void Restart()
    {
        CloseWindows();
        m_services.reset();
        Start();
    }

    void InstallBuiltInLanguages()
    {
        for (const QString& name : BuiltInLanguageNames())
            ASSERT_TRUE(WriteLanguageFile(LanguagesFolder(), name,
                                          QString::fromUtf8(BuiltInLanguageFile(name))));
    }

    TFormSettings& Open(int page)
    {
        TFormSettings* window = OpenSettingsWindow(
            m_window, Services(), page,
            {QStringLiteral("QUILLMRE VIRTUAL RECORDER"), QStringLiteral("sr7")});
        QApplication::processEvents();
        return *window;
    }
    TFormSettings* Window() const { return m_window; }

    // The stored text of a key in the configuration file on disc.
    QString Stored(const QString& key)
    {
        ConfigTable table;
        EXPECT_TRUE(table.LoadConfig(Services().Folders().configFile));
        QString value;
        EXPECT_TRUE(table.ReadSetting(key, value)) << key.toStdString();
        return value;
    }
    // Writes the keys into the configuration file and starts again.
    void StoreAndRestart(const std::vector<std::pair<QString, QString>>& keys)
    {
        ConfigTable table;
        for (const auto& [key, value] : keys)
            table.WriteSetting(key, value);
        ASSERT_TRUE(table.SaveConfig(Services().Folders().configFile));
        Restart();
    }

    void CloseWindows()
    {
        // The editor and the settings window delete themselves when closed.
        Dialogs().AnswerEveryQuestion(Answer::No);
        if (m_window)
            delete m_window.data();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("FormEditLanguage"))
                delete widget;
    }

    const GuiTestHome& Home() const { return m_home; }

private:
    GuiTestHome m_home{std::nullopt};
    std::unique_ptr<FakeMainWindowServices> m_services;
    QPointer<TFormSettings> m_window;
};

} // namespace quillmere::test
