#pragma once
// What every window and flow may use of the main window. The main window implements it; the
// window tests use a fake with its own folders and the in-process virtual recorder.

#include "core/Settings.h"

#include <QColor>
#include <QObject>
#include <QString>

class QTimer;
class QWidget;

namespace quillmere {

class ConfigTable;
class ICompilationSource;
class IUserDialogs;
class JobState;
class Languages;
class QtEventSink;
class TDriveController;
class TOnlinePanel;
class TTranslationMailer;
struct AppFolders;

namespace recorder {
class TVrexBurnerPro;
}
namespace audio {
class TCueBurner;
}

// Signals of the main window that other windows follow.
class ServiceSignals : public QObject
{
    Q_OBJECT
signals:
    // The language changed: re-run the captions.
    void languageChanged();
    // The settings record changed outside the window that shows them (settings window, flows).
    void settingsChanged();
};

class IMainWindowServices
{
public:
    virtual ~IMainWindowServices() = default;

    // Settings, configuration table and folders. SaveConfig stores the record into the table
    // and writes the configuration file atomically.
    virtual SettingsRecord& Settings() = 0;
    virtual ConfigTable& Config() = 0;
    virtual Status SaveConfig() = 0;
    virtual const AppFolders& Folders() const = 0;

    virtual Languages& Langs() = 0;
    virtual ServiceSignals& Signals() = 0;
    // After a change of the current language: the main window re-runs its captions, then every
    // open window follows through languageChanged.
    virtual void Retranslate() { emit Signals().languageChanged(); }

    // The log: text is plain (escaped here); "hh:mm:ss - " first when withTime, a line break
    // after it unless noBreak.
    virtual void AddLog(const QString& text, bool noBreak, bool withTime) = 0;
    // A link to the online help for a named error (kind 1 data, 2 audio, 3 erase, else general).
    virtual void AddHelpLink(const QString& errorName, int kind) = 0;
    virtual void SetTrayStatus(const QString& text) = 0;
    // -1 the program's icon, -2 no icon, otherwise n drawn in the colour.
    virtual void SetTrayNumber(int number, const QColor& color) = 0;
    // http and https only; "http://" is put before an address without a scheme.
    virtual void OpenUrl(const QString& address, bool ownBrowser) = 0;

    // Brackets every filling of a tree (the compilation view's, or the recorder's for a job):
    // counters reset, the caption or progress window follows them, the actions refreshed at
    // the end.
    virtual void BeginAddBatch(bool /*forJob*/) {}
    virtual void CountAdded(int /*files*/, int /*folders*/) {}
    virtual void EndAddBatch() {}

    virtual void ShowMain() = 0;
    virtual void HideMain() = 0;
    // The parent of dialogs opened for the main window.
    virtual QWidget* MainWidget() = 0;

    virtual recorder::TVrexBurnerPro& VrexBurner() = 0;
    virtual audio::TCueBurner& CueBurner() = 0;
    virtual QtEventSink& EventSink() = 0;
    virtual ICompilationSource& Compilation() = 0;
    virtual JobState& Job() = 0;
    virtual IUserDialogs& Dialogs() = 0;
    // The drive and speed boxes, eject, the disc windows and the session chosen for import
    // (SessionToImport). Null where no main window runs them (window tests with their own).
    virtual TDriveController* Drives() { return nullptr; }
    // The translation mail sender; null where none runs.
    virtual TTranslationMailer* Mailer() { return nullptr; }
    // A new online panel for another window, sharing the main window's connectivity check;
    // pollTimer polls while offline. Null where no main window runs the online services.
    virtual TOnlinePanel* NewOnlinePanel(QTimer& pollTimer, QWidget* parent)
    {
        (void)pollTimer;
        (void)parent;
        return nullptr;
    }
};

} // namespace quillmere
