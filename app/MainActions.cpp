#include "MainActions.h"

#include "core/Languages.h"

namespace quillmere {
namespace {

struct ActionEntry
{
    const char* objectName;
    int toolbarTag;
    QKeySequence shortcut;
    bool jobEntry;
};

// Ctrl+A selects all; Burn audio has Ctrl+Shift+A, since one key on two actions triggers
// neither in Qt.
const ActionEntry& EntryOf(ActionId id)
{
    static const ActionEntry entries[kActionCount] = {
        {"ActionNewCompilation", 32, {}, true},
        {"ActionLoadProject", 35, {}, true},
        {"ActionSaveProject", 36, {}, false},
        {"ActionPrint", 31, {}, false},
        {"ActionFlyWindow", 0, {}, false},
        {"ActionExit", -1, QKeySequence(Qt::CTRL | Qt::Key_X), false},
        {"ActionAddFilesFolders", 1, {}, true},
        {"ActionPaste", 34, QKeySequence(Qt::CTRL | Qt::Key_V), true},
        {"ActionDeleteSelected", 22, QKeySequence(Qt::CTRL | Qt::Key_D), true},
        {"ActionDeleteAll", 23, {}, true},
        {"ActionRename", 24, QKeySequence(Qt::CTRL | Qt::Key_R), true},
        {"ActionNewFolder", 25, QKeySequence(Qt::CTRL | Qt::Key_N), true},
        {"ActionSelectAll", 27, QKeySequence(Qt::CTRL | Qt::Key_A), false},
        {"ActionCollapseAll", 28, QKeySequence(Qt::CTRL | Qt::Key_C), false},
        {"ActionExpandAll", 29, {}, false},
        {"ActionProperties", 30, QKeySequence(Qt::CTRL | Qt::Key_P), false},
        {"ActionBurn", 2, QKeySequence(Qt::CTRL | Qt::Key_B), true},
        {"ActionBurnAudio", 3, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), true},
        {"ActionBurnImage", 4, {}, true},
        {"ActionSaveImage", 5, {}, true},
        {"ActionImportSession", 6, {}, true},
        {"ActionEraseDisc", 7, QKeySequence(Qt::CTRL | Qt::Key_E), true},
        {"ActionDiscInfo", 8, QKeySequence(Qt::CTRL | Qt::Key_I), true},
        {"ActionEject", 9, {}, true},
        {"ActionLoadTray", 10, {}, true},
        {"ActionOnlineRecorderCheck", 14, {}, true},
        {"ActionLanguage", -1, {}, false},
        {"ActionSettings", 11, {}, false},
        {"ActionBugReport", -1, {}, true},
        {"ActionCustomizeToolbar", -1, {}, false},
        {"ActionShowLog", -1, {}, false},
        {"ActionHideLog", -1, {}, false},
        {"ActionRestore", -1, {}, false},
        {"ActionMinimize", -1, {}, false},
        {"ActionHelp", -1, QKeySequence(Qt::Key_F1), false},
        {"ActionHomePage", -1, {}, false},
        {"ActionAbout", -1, {}, false},
        {"ActionUpdate", -1, {}, false},
    };
    return entries[size_t(id)];
}

// Toolbar captions of more than one word take two lines, so that more buttons fit.
QString ToolbarCaption(const QString& caption)
{
    if (caption.size() <= 10)
        return caption;
    qsizetype best = -1;
    for (qsizetype i = 0; i < caption.size(); ++i)
        if (caption[i] == u' ' &&
            (best < 0 || qAbs(i - caption.size() / 2) < qAbs(best - caption.size() / 2)))
            best = i;
    if (best < 0)
        return caption;
    return caption.left(best) + u'\n' + caption.mid(best + 1);
}

void SetTexts(QAction* action, const QString& caption, const QString& hint)
{
    action->setText(caption);
    action->setIconText(ToolbarCaption(caption));
    action->setToolTip(hint.isEmpty() ? caption : hint);
    action->setStatusTip(hint);
}

} // namespace

MainActions::MainActions(QObject* parent) : QObject(parent)
{
    for (int i = 0; i < kActionCount; ++i) {
        const ActionEntry& entry = EntryOf(ActionId(i));
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(entry.objectName));
        if (!entry.shortcut.isEmpty()) {
            action->setShortcut(entry.shortcut);
            // The standard keys of a focused text field (Ctrl+X, Ctrl+C, Ctrl+V, Ctrl+A) go to
            // the field first; the window's shortcut applies elsewhere.
            action->setShortcutContext(Qt::WindowShortcut);
        }
        action->setEnabled(false);
        m_actions[size_t(i)] = action;
    }
}

int MainActions::ToolbarTag(ActionId id)
{
    return EntryOf(id).toolbarTag;
}

bool MainActions::StartsJobOrDriveCommand(ActionId id)
{
    return EntryOf(id).jobEntry;
}

void MainActions::ApplyCaptions(const Languages& l)
{
    const auto set = [this](ActionId id, const QString& caption, const QString& hint) {
        SetTexts(Get(id), caption, hint);
    };
    set(ActionId::FlyWindow, l.GetLangText(2, 0), l.GetLangText(2, 1));
    set(ActionId::Rename, l.GetLangText(2, 2), l.GetLangText(2, 3));
    set(ActionId::NewFolder, l.GetLangText(2, 4), l.GetLangText(2, 5));
    set(ActionId::DeleteSelected, l.GetLangText(2, 6), l.GetLangText(2, 7));
    set(ActionId::DeleteAll, l.GetLangText(2, 8), l.GetLangText(2, 9));
    set(ActionId::CollapseAll, l.GetLangText(2, 10), l.GetLangText(2, 11));
    set(ActionId::Properties, l.GetLangText(2, 12), l.GetLangText(2, 13));
    set(ActionId::Burn, l.GetLangText(2, 14), l.GetLangText(2, 15));
    set(ActionId::HomePage, l.GetLangText(2, 16), l.GetLangText(2, 17));
    set(ActionId::Settings, l.GetLangText(2, 20), l.GetLangText(2, 21));
    set(ActionId::About, l.GetLangText(2, 22), l.GetLangText(2, 23));
    set(ActionId::Help, l.GetLangText(2, 24), l.GetLangText(2, 25));
    set(ActionId::Update, l.GetLangText(2, 26), l.GetLangText(2, 27));
    set(ActionId::DiscInfo, l.GetLangText(2, 28), l.GetLangText(2, 29));
    set(ActionId::SelectAll, l.GetLangText(2, 30), l.GetLangText(2, 31));
    set(ActionId::Exit, l.GetLangText(2, 32), l.GetLangText(2, 33));
    set(ActionId::AddFilesFolders, l.GetLangText(2, 34), l.GetLangText(2, 35));
    set(ActionId::EraseDisc, l.GetLangText(2, 36), l.GetLangText(2, 37));
    set(ActionId::Eject, l.GetLangText(2, 38), l.GetLangText(2, 39));
    set(ActionId::LoadTray, l.GetLangText(2, 40), l.GetLangText(2, 41));
    set(ActionId::BurnAudio, l.GetLangText(2, 42), l.GetLangText(2, 43));
    set(ActionId::BugReport, l.GetLangText(2, 44), l.GetLangText(2, 45));
    set(ActionId::Restore, l.GetLangText(2, 46), l.GetLangText(2, 47));
    set(ActionId::Minimize, l.GetLangText(2, 48), l.GetLangText(2, 49));
    set(ActionId::ShowLog, l.GetLangText(2, 50), l.GetLangText(2, 51));
    set(ActionId::HideLog, l.GetLangText(2, 52), l.GetLangText(2, 53));
    set(ActionId::Language, l.GetLangText(2, 54), l.GetLangText(2, 55));
    set(ActionId::ExpandAll, l.GetLangText(2, 56), l.GetLangText(2, 57));
    set(ActionId::ImportSession, l.GetLangText(2, 58), l.GetLangText(2, 59));
    set(ActionId::BurnImage, l.GetLangText(2, 66), l.GetLangText(2, 67));
    set(ActionId::SaveImage, l.GetLangText(2, 68), l.GetLangText(2, 69));
    set(ActionId::NewCompilation, l.GetLangText(2, 70), l.GetLangText(2, 71));
    set(ActionId::OnlineRecorderCheck, l.GetLangText(2, 76), l.GetLangText(2, 77));
    set(ActionId::CustomizeToolbar, l.GetLangText(2, 82), QString());
    set(ActionId::Print, l.GetLangText(2, 83), l.GetLangText(2, 84));
    set(ActionId::Paste, l.GetLangText(2, 85), l.GetLangText(2, 86));
    set(ActionId::LoadProject, l.GetLangText(2, 89), l.GetLangText(2, 90));
    set(ActionId::SaveProject, l.GetLangText(2, 91), l.GetLangText(2, 92));
}

} // namespace quillmere
