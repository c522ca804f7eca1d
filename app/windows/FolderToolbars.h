#pragma once
// The drive and special-folder tool bars of the two pickers: mounted volumes, and the home
// folder, the desktop and the trash.

#include <QString>
#include <functional>

class QToolBar;

namespace quillmere {

void FillDriveBar(QToolBar& bar, const std::function<void(const QString&)>& go);
void FillSpecialFolderBar(QToolBar& bar, const std::function<void(const QString&)>& go);

} // namespace quillmere
