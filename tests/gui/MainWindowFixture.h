#pragma once
// The real main window in this process: its own program home with the virtual recorder, the
// scripted dialogs and a recording browser.

#include "GuiTestSupport.h"
#include "RecordingUrlOpener.h"
#include "ScriptedDialogs.h"
#include "windows/MainWindow.h"

#include <functional>
#include <memory>

namespace quillmere::test {

class MainWindowFixture
{
public:
    explicit MainWindowFixture(std::optional<vdrive::MediumKind> medium = vdrive::MediumKind::DvdPlusR);
    ~MainWindowFixture();

    // Writes a configuration before the start (so that it is not a first start); the keys are
    // written over the defaults.
    void WriteConfig(const std::vector<std::pair<QString, QString>>& keys);
    // Builds and starts the window (a first start answers the update question No).
    TFormMasterKVX& Start(QStringList parameters = {});
    TFormMasterKVX& Main() { return *m_window; }

    QString LogText() const;
    QString Text(int section, int key) const { return m_window->Langs().GetLangText(section, key); }

    GuiTestHome home;
    ScriptedDialogs dialogs;
    RecordingUrlOpener browser;
    // The desktop's network status the window sees: offline unless a test says otherwise.
    std::function<bool()> systemOnline = [] { return false; };

private:
    std::unique_ptr<TFormMasterKVX> m_window;
};

} // namespace quillmere::test
