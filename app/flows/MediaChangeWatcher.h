#pragma once
// Tells when a disc is inserted or removed from outside the program: the kernel's optical drives
// through the udev monitor (a "change" of an sr block device), and the virtual recorder through
// its state file, which it rewrites before an insert or eject returns.

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace quillmere {

// The virtual recorder's state folder: $QUILLMERE_VDRIVE_DIR, else the per-user data folder's
// quillmere/vdrive.
QString VirtualRecorderFolder();

class TMediaChangeWatcher : public QObject
{
    Q_OBJECT
public:
    explicit TMediaChangeWatcher(QObject* parent = nullptr);
    ~TMediaChangeWatcher() override;

    // Listens to udev (or, where no udev daemon runs, to the kernel's own events). False when
    // neither can be opened; the program then learns of a new disc only when it next asks.
    bool WatchOpticalDrives();
    // Watches stateFolder/state; a change of the tray, the medium or its generation is reported
    // as a change of the drive named letter.
    void WatchVirtualRecorder(const QString& stateFolder, const QString& letter);

signals:
    // deviceName: the drive's letter as the drive entries give it ("sr0", "V").
    void MediumChanged(const QString& deviceName);

private:
    void ReadUdevEvents();
    void VirtualRecorderTouched();
    QByteArray VirtualRecorderMediumLines() const;

    struct UdevDeleter
    {
        void operator()(udev* u) const;
        void operator()(udev_monitor* m) const;
    };
    std::unique_ptr<udev, UdevDeleter> m_udev;
    std::unique_ptr<udev_monitor, UdevDeleter> m_monitor;
    QSocketNotifier* m_notifier = nullptr;

    QFileSystemWatcher m_stateWatcher;
    QString m_stateFolder;
    QString m_stateFile;
    QString m_virtualLetter;
    QByteArray m_lastMediumLines;
};

} // namespace quillmere
