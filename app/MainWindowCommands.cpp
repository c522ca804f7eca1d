// What the command texts ask of the main window. Each goes through the action of the same
// name, so that a command does exactly what the user could do, and nothing while that action
// is unavailable.

#include "windows/MainWindow.h"
#include "windows/SelectBurnMode.h"

namespace quillmere {
namespace {

// The action carries the path to the flow behind it for this one run.
void TriggerWithPath(QAction* action, const QString& path)
{
    if (!action->isEnabled())
        return;
    action->setData(path);
    action->trigger();
    action->setData({});
}

} // namespace

void TFormMasterKVX::LoadProjectFile(const QString& path)
{
    TriggerWithPath(m_actions->Get(ActionId::LoadProject), path);
}

void TFormMasterKVX::RestoreAndShow()
{
    BringToFront();
}

void TFormMasterKVX::EraseDisc()
{
    m_actions->Get(ActionId::EraseDisc)->trigger();
}

void TFormMasterKVX::ShowDiscInfo()
{
    m_actions->Get(ActionId::DiscInfo)->trigger();
}

void TFormMasterKVX::DeleteAll()
{
    m_actions->Get(ActionId::DeleteAll)->trigger();
}

bool TFormMasterKVX::BurnAudioEnabled() const
{
    return m_actions->Get(ActionId::BurnAudio)->isEnabled();
}

void TFormMasterKVX::ShowBurnModeChoice()
{
    // Only the user can tell a data burn from an audio one.
    auto* choice = new TFormSelectBurnMode(
        *this, [this] { m_actions->Get(ActionId::Burn)->trigger(); },
        [this] { m_actions->Get(ActionId::BurnAudio)->trigger(); });
    choice->show();
}

void TFormMasterKVX::BurnData()
{
    m_actions->Get(ActionId::Burn)->trigger();
}

void TFormMasterKVX::BurnImage(const QString& imagePath)
{
    TriggerWithPath(m_actions->Get(ActionId::BurnImage), imagePath);
}

void TFormMasterKVX::OpenFlyWindow()
{
    m_actions->Get(ActionId::FlyWindow)->trigger();
}

} // namespace quillmere
