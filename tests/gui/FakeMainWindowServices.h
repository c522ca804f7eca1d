#pragma once
// A stand-in for the main window, for tests of windows and flows that use its services: own
// folders under a test home, real settings, languages and recorders (on the virtual recorder
// once OpenRecorders ran), scripted dialogs, a plain widget as the dialogs' parent, and records
// of what was logged, put in the tray and opened.

#include "CompilationSource.h"
#include "JobState.h"
#include "MainWindowServices.h"
#include "QtEventSink.h"
#include "ScriptedDialogs.h"
#include "audio/CueBurner.h"
#include "core/AppFolders.h"
#include "core/ConfigTable.h"
#include "core/Languages.h"
#include "flows/TranslationMail.h"
#include "recorder/VrexBurnerPro.h"

#include <QWidget>
#include <memory>
#include <vector>

namespace quillmere::test {

// Top-level nodes only, in a vector: enough for tests that read or hand over a compilation.
class ListCompilation final : public ICompilationSource
{
public:
    struct Node
    {
        QueueNodeData data;
        int depth = 0;
        bool selected = false;
    };
    std::vector<Node> nodes;

    void ForEachNode(const std::function<void(const CompilationNode&)>& visit) const override;
    int TopLevelCount() const override;
    void AddPaths(const QStringList& paths) override;
    bool RemoveTopLevel(const QString& pathOrName) override;
    void Clear() override { nodes.clear(); }
    QStringList Paths() const;
};

class FakeMainWindowServices final : public IMainWindowServices
{
public:
    // Folders under `home` (created). `backends`: how the data recorder reaches its drives.
    explicit FakeMainWindowServices(const std::filesystem::path& home,
                                    drive::DriveBackends backends = drive::DriveBackends::System());
    ~FakeMainWindowServices() override;

    // Opens both recorders on the virtual recorder.
    bool OpenRecorders();

    SettingsRecord& Settings() override { return m_settings; }
    ConfigTable& Config() override { return m_config; }
    Status SaveConfig() override;
    const AppFolders& Folders() const override { return m_folders; }
    Languages& Langs() override { return m_languages; }
    ServiceSignals& Signals() override { return m_signals; }
    void AddLog(const QString& text, bool noBreak, bool withTime) override;
    void AddHelpLink(const QString& errorName, int kind) override;
    void SetTrayStatus(const QString& text) override { trayStatus = text; }
    void SetTrayNumber(int number, const QColor& color) override;
    void OpenUrl(const QString& address, bool ownBrowser) override;
    void BeginAddBatch(bool forJob) override { addBatches.push_back({forJob, 0, 0, false}); }
    void CountAdded(int files, int folders) override
    {
        if (!addBatches.empty()) {
            addBatches.back().files += files;
            addBatches.back().folders += folders;
        }
    }
    void EndAddBatch() override
    {
        if (!addBatches.empty())
            addBatches.back().ended = true;
    }
    void ShowMain() override { m_main.show(); }
    void HideMain() override { m_main.hide(); }
    QWidget* MainWidget() override { return &m_main; }
    recorder::TVrexBurnerPro& VrexBurner() override { return *m_vrexBurner; }
    audio::TCueBurner& CueBurner() override { return *m_cueBurner; }
    QtEventSink& EventSink() override { return m_sink; }
    ICompilationSource& Compilation() override { return compilation; }
    JobState& Job() override { return m_job; }
    IUserDialogs& Dialogs() override { return dialogs; }
    TDriveController* Drives() override { return drives; }
    TTranslationMailer* Mailer() override { return m_mailer.get(); }

    // What the services were asked to do.
    QStringList logPieces;          // the plain texts, in order
    QStringList helpLinks;          // error names
    QString trayStatus;
    std::vector<std::pair<int, QColor>> trayNumbers;
    QStringList openedUrls;         // only what the URL policy let through
    struct AddBatch
    {
        bool forJob;
        int files;
        int folders;
        bool ended;
    };
    std::vector<AddBatch> addBatches;
    ScriptedDialogs dialogs;
    ListCompilation compilation;
    TDriveController* drives = nullptr; // a test's own drive controller, when it has one

private:
    AppFolders m_folders;
    SettingsRecord m_settings;
    ConfigTable m_config;
    Languages m_languages;
    ServiceSignals m_signals;
    JobState m_job;
    QWidget m_main;
    // The sink is declared before the recorders so that it outlives them.
    QtEventSink m_sink;
    std::unique_ptr<recorder::TVrexBurnerPro> m_vrexBurner;
    std::unique_ptr<audio::TCueBurner> m_cueBurner;
    std::unique_ptr<TTranslationMailer> m_mailer;
};

} // namespace quillmere::test
