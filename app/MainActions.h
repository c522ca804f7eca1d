#pragma once
// The main window's actions: one QAction each, with caption, hint and shortcut from the language
// tables, the tag of its toolbar button and whether the window or flow behind it exists yet. An
// action whose window or flow is not built stays disabled.

#include <QAction>
#include <QObject>
#include <array>

namespace quillmere {

class Languages;

enum class ActionId : int
{
    NewCompilation,
    LoadProject,
    SaveProject,
    Print,
    FlyWindow,
    Exit,
    AddFilesFolders,
    Paste,
    DeleteSelected,
    DeleteAll,
    Rename,
    NewFolder,
    SelectAll,
    CollapseAll,
    ExpandAll,
    Properties,
    Burn,
    BurnAudio,
    BurnImage,
    SaveImage,
    ImportSession,
    EraseDisc,
    DiscInfo,
    Eject,
    LoadTray,
    OnlineRecorderCheck,
    Language,
    Settings,
    BugReport,
    CustomizeToolbar,
    ShowLog,
    HideLog,
    Restore,
    Minimize,
    Help,
    HomePage,
    About,
    Update,
    Count
};

inline constexpr int kActionCount = int(ActionId::Count);

class MainActions : public QObject
{
    Q_OBJECT
public:
    explicit MainActions(QObject* parent);

    QAction* Get(ActionId id) const { return m_actions[size_t(id)]; }
    // The toolbar tag of an action, -1 when it has no toolbar button.
    static int ToolbarTag(ActionId id);
    // Job entry points are disabled while a job runs.
    static bool StartsJobOrDriveCommand(ActionId id);

    // Whether the window or flow behind the action exists; set by the code that wires it up.
    void SetBuilt(ActionId id, bool built) { m_built[size_t(id)] = built; }
    bool Built(ActionId id) const { return m_built[size_t(id)]; }

    // Captions, hints and accessible names in the current language.
    void ApplyCaptions(const Languages& languages);

private:
    std::array<QAction*, kActionCount> m_actions{};
    std::array<bool, kActionCount> m_built{};
};

} // namespace quillmere
