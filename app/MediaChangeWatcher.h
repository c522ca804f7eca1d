#pragma once
// Notices a medium inserted or removed: the kernel's change events of optical drives (udev,
// "DISK_MEDIA_CHANGE" of /dev/srN) and the virtual recorder's state file, which another process
// (quillmere-cli vdrive insert/eject) rewrites. Reports the drive's device name ("sr0", "V").

#include <QObject>
#include <QString>

class QFileSystemWatcher;
class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace quillmere {

class MediaChangeWatcher : public QObject
{
    Q_OBJECT
public:
    // vdriveFolder: the virtual recorder's state folder ("" for none).
    MediaChangeWatcher(const QString& vdriveFolder, QObject* parent = nullptr);
    ~MediaChangeWatcher() override;

signals:
    void mediumChanged(const QString& letter);

private:
    void VirtualStateChanged();
    void UdevReadable();
    QString VirtualMediumLine() const;

    QString m_vdriveFolder;
    QString m_lastVirtualMedium;
    QFileSystemWatcher* m_watcher = nullptr;
    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace quillmere
