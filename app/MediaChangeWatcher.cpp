#include "MediaChangeWatcher.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <libudev.h>

namespace quillmere {

MediaChangeWatcher::MediaChangeWatcher(const QString& vdriveFolder, QObject* parent)
    : QObject(parent), m_vdriveFolder(vdriveFolder)
{
    if (!m_vdriveFolder.isEmpty()) {
        // The state file is replaced by a rename, so the folder is watched, not the file.
        m_watcher = new QFileSystemWatcher(this);
        m_watcher->addPath(m_vdriveFolder);
        m_lastVirtualMedium = VirtualMediumLine();
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this,
                &MediaChangeWatcher::VirtualStateChanged);
    }
    m_udev = udev_new();
    if (!m_udev)
        return;
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor || udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "block", "disk") < 0 ||
        udev_monitor_enable_receiving(m_monitor) < 0)
        return;
    m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &MediaChangeWatcher::UdevReadable);
}

MediaChangeWatcher::~MediaChangeWatcher()
{
    delete m_notifier;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

QString MediaChangeWatcher::VirtualMediumLine() const
{
    // The medium and its generation (a new blank disc of the same kind counts as a change).
    QFile state(m_vdriveFolder + QStringLiteral("/state"));
    if (!state.open(QIODevice::ReadOnly))
        return {};
    QString medium;
    while (!state.atEnd()) {
        const QByteArray line = state.readLine(4096).trimmed();
        if (line.startsWith("medium ") || line.startsWith("generation "))
            medium += QString::fromUtf8(line) + u';';
    }
    return medium;
}

void MediaChangeWatcher::VirtualStateChanged()
{
    const QString medium = VirtualMediumLine();
    if (medium == m_lastVirtualMedium)
        return;
    m_lastVirtualMedium = medium;
    emit mediumChanged(QStringLiteral("V"));
}

void MediaChangeWatcher::UdevReadable()
{
    udev_device* device = udev_monitor_receive_device(m_monitor);
    if (!device)
        return;
    const char* change = udev_device_get_property_value(device, "DISK_MEDIA_CHANGE");
    const char* name = udev_device_get_sysname(device);
    if (change && QByteArray(change) == "1" && name && QByteArray(name).startsWith("sr"))
        emit mediumChanged(QString::fromLatin1(name));
    udev_device_unref(device);
}

} // namespace quillmere
