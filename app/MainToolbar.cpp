#include "MainToolbar.h"

#include <QSet>

namespace quillmere {

QList<int> ParseToolbarButtons(const QString& toolbarButtons, const QList<int>& knownTags)
{
    QList<int> tags;
    QSet<int> seen;
    for (const QString& entry : toolbarButtons.split(u';')) {
        bool isNumber = false;
        const int tag = entry.trimmed().toInt(&isNumber);
        if (!isNumber || !knownTags.contains(tag) || seen.contains(tag))
            continue;
        seen.insert(tag);
        tags << tag;
    }
    return tags;
}

MainToolbar::MainToolbar(QToolBar* bar, const MainActions& actions) : m_bar(bar)
{
    for (int i = 0; i < kActionCount; ++i) {
        const int tag = MainActions::ToolbarTag(ActionId(i));
        if (tag >= 0)
            m_byTag[tag] = actions.Get(ActionId(i));
    }
}

QList<int> MainToolbar::AllTags() const
{
    QList<int> tags;
    for (const auto& [tag, action] : m_byTag)
        tags << tag;
    return tags;
}

QAction* MainToolbar::ButtonAction(int tag) const
{
    const auto it = m_byTag.find(tag);
    return it == m_byTag.end() ? nullptr : it->second;
}

void MainToolbar::ArrangeToolbar(const QString& toolbarButtons)
{
    m_bar->clear();
    m_shown = ParseToolbarButtons(toolbarButtons, AllTags());
    for (int tag : m_shown)
        m_bar->addAction(m_byTag.at(tag));
}

} // namespace quillmere
