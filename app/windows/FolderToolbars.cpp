#include "FolderToolbars.h"

#include "core/Languages.h"

#include <QAction>
#include <QBoxLayout>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QToolBar>

namespace quillmere {
namespace {

void AddPlace(QToolBar& bar, const QString& caption, const QString& path, const QIcon& icon,
              const std::function<void(const QString&)>& go)
{
    QAction* action = bar.addAction(icon, caption);
    action->setToolTip(path);
    action->setData(path);
    QObject::connect(action, &QAction::triggered, &bar, [go, path] { go(path); });
}

} // namespace

void FillDriveBar(QToolBar& bar, const std::function<void(const QString&)>& go)
{
    const QFileIconProvider icons;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        const QByteArray device = volume.device();
        // Real devices only (and the root), not the kernel's pseudo file systems.
        if (volume.rootPath() != QStringLiteral("/") && !device.startsWith("/dev/"))
            continue;
        const QString caption = volume.displayName().isEmpty() ? volume.rootPath() : volume.displayName();
        AddPlace(bar, caption, volume.rootPath(), icons.icon(QFileIconProvider::Drive), go);
    }
}

void FillSpecialFolderBar(QToolBar& bar, const std::function<void(const QString&)>& go)
{
    const QFileIconProvider icons;
    const QString home = QDir::homePath();
    AddPlace(bar, QDir(home).dirName(), home, icons.icon(QFileIconProvider::Folder), go);
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (QDir(desktop).exists() && desktop != home)
        AddPlace(bar, QDir(desktop).dirName(), desktop, icons.icon(QFileIconProvider::Desktop), go);
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                          + QStringLiteral("/Trash/files");
    if (QDir(trash).exists())
        AddPlace(bar, QFileInfo(trash).dir().dirName(), trash, icons.icon(QFileIconProvider::Trashcan), go);
}

void AddFolderBars(QBoxLayout& layout, QWidget& owner, const Languages& texts,
                   const std::function<void(const QString&)>& go)
{
    auto* drives = new QToolBar(texts.GetLangText(9, 1), &owner);
    drives->setAccessibleName(texts.GetLangText(9, 1));
    FillDriveBar(*drives, go);
    auto* places = new QToolBar(texts.GetLangText(9, 2), &owner);
    places->setAccessibleName(texts.GetLangText(9, 2));
    FillSpecialFolderBar(*places, go);
    layout.addWidget(drives);
    layout.addWidget(places);
}

} // namespace quillmere
