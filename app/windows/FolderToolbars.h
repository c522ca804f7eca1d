#pragma once
// The drive and special-folder tool bars of the two pickers: mounted volumes, and the home
// folder, the desktop and the trash.

#include <QString>
#include <functional>

class QBoxLayout;
class QToolBar;
class QWidget;

namespace quillmere {

void FillDriveBar(QToolBar& bar, const std::function<void(const QString&)>& go);
void FillSpecialFolderBar(QToolBar& bar, const std::function<void(const QString&)>& go);

class Languages;
// Both bars, captioned [9] 1 and [9] 2, added to the layout; go is called with a folder.
void AddFolderBars(QBoxLayout& layout, QWidget& owner, const Languages& texts,
                   const std::function<void(const QString&)>& go);

} // namespace quillmere
