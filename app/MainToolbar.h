#pragma once
// The main toolbar: one button per tagged action, shown in the order of the ToolbarButtons
// setting ("2;3;7;..."). Entries that are not integers, and tags no button has, are skipped; a
// tag listed twice shows once, at its first place.

#include "MainActions.h"

#include <QList>
#include <QToolBar>
#include <map>

namespace quillmere {

class MainToolbar
{
public:
    MainToolbar(QToolBar* bar, const MainActions& actions);

    void ArrangeToolbar(const QString& toolbarButtons);
    // The tags of the buttons shown, left to right.
    QList<int> ShownTags() const { return m_shown; }
    // Every tag that has a button, in tag order (the customisation window's source).
    QList<int> AllTags() const;
    QAction* ButtonAction(int tag) const;
    QToolBar* Bar() const { return m_bar; }

private:
    QToolBar* m_bar;
    std::map<int, QAction*> m_byTag;
    QList<int> m_shown;
};

// The tags of a ToolbarButtons text that have a button, in list order, each once.
QList<int> ParseToolbarButtons(const QString& toolbarButtons, const QList<int>& knownTags);

} // namespace quillmere
