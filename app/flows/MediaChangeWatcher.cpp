#include "flows/MediaChangeWatcher.h"

#include "flows/MediumEventRule.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <libudev.h>
#include <unistd.h>

namespace quillmere {

QString VirtualRecorderFolder()
{
    const QString configured = qEnvironmentVariable("QUILLMERE_VDRIVE_DIR");
    if (!configured.isEmpty())
        return configured;
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/quillmere/vdrive");
}

void TMediaChangeWatcher::UdevDeleter::operator()(udev* u) const
{
    udev_unref(u);
}

void TMediaChangeWatcher::UdevDeleter::operator()(udev_monitor* m) const
{
    udev_monitor_unref(m);
}

TMediaChangeWatcher::TMediaChangeWatcher(QObject* parent) : QObject(parent)
{
    connect(&m_stateWatcher, &QFileSystemWatcher::fileChanged, this,
            &TMediaChangeWatcher::VirtualRecorderTouched);
    connect(&m_stateWatcher, &QFileSystemWatcher::directoryChanged, this,
            &TMediaChangeWatcher::VirtualRecorderTouched);
}

TMediaChangeWatcher::~TMediaChangeWatcher() = default;

bool TMediaChangeWatcher::WatchOpticalDrives()
{
    if (m_monitor)
        return true;
    m_udev.reset(udev_new());
    if (!m_udev)
        return false;
    // Events of the udev daemon carry its rules' properties; without a daemon (a container, a
    // minimal guest) only the kernel's own events arrive.
    const char* source = ::access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
    m_monitor.reset(udev_monitor_new_from_netlink(m_udev.get(), source));
    if (!m_monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor.get(), "block", "disk") < 0 ||
        udev_monitor_enable_receiving(m_monitor.get()) < 0) {
        m_monitor.reset();
        return false;
    }
    m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor.get()),
                                     QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TMediaChangeWatcher::ReadUdevEvents);
    return true;
}

void TMediaChangeWatcher::ReadUdevEvents()
{
    // The socket is non-blocking: drain everything that is queued.
    while (udev_device* device = udev_monitor_receive_device(m_monitor.get())) {
        const char* name = udev_device_get_sysname(device);
        const char* action = udev_device_get_action(device);
        bool mediumProperty = false;
        for (const std::string_view property : kMediumEventProperties)
            mediumProperty = mediumProperty ||
                             udev_device_get_property_value(device, property.data()) != nullptr;
        const bool medium =
            name && action && IsOpticalMediumEvent(action, name, mediumProperty);
        const QString deviceName = QString::fromUtf8(name ? name : "");
        udev_device_unref(device);
        if (medium)
            emit MediumChanged(deviceName);
    }
}

void TMediaChangeWatcher::WatchVirtualRecorder(const QString& stateFolder, const QString& letter)
{
    if (!m_stateWatcher.files().isEmpty())
        m_stateWatcher.removePaths(m_stateWatcher.files());
    if (!m_stateWatcher.directories().isEmpty())
        m_stateWatcher.removePaths(m_stateWatcher.directories());
    m_stateFolder = stateFolder;
    m_stateFile = QDir(stateFolder).filePath(QStringLiteral("state"));
    m_virtualLetter = letter;
    m_lastMediumLines = VirtualRecorderMediumLines();
    // The file is replaced by a rename on every save, which ends a watch on it; the folder's
    // watch sees the rename and the file is watched again.
    m_stateWatcher.addPath(m_stateFolder);
    if (QFile::exists(m_stateFile))
        m_stateWatcher.addPath(m_stateFile);
}

QByteArray TMediaChangeWatcher::VirtualRecorderMediumLines() const
{
    QFile file(m_stateFile);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("absent");
    QByteArray lines;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(4096);
        if (line.startsWith("tray ") || line.startsWith("medium ") ||
            line.startsWith("generation "))
            lines += line;
    }
    return lines;
}

void TMediaChangeWatcher::VirtualRecorderTouched()
{
    if (QFile::exists(m_stateFile) && !m_stateWatcher.files().contains(m_stateFile))
        m_stateWatcher.addPath(m_stateFile);
    // Written blocks, speeds and pages change the file as well; only the tray and the medium
    // make a medium change.
    const QByteArray lines = VirtualRecorderMediumLines();
    if (lines == m_lastMediumLines)
        return;
    m_lastMediumLines = lines;
    emit MediumChanged(m_virtualLetter);
}

} // namespace quillmere
