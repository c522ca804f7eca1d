#pragma once
// The system-information text sent with bug reports and drive submissions: "key=value" lines
// joined with CR LF, in the order the maker's server reads them. The keys named after Windows are
// kept for that server; on Linux they carry the nearest facts of this system.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace quillmere {

namespace recorder {
class TVrexBurnerPro;
}

// Facts of the machine, collected once per report.
struct MachineFacts
{
    QString windowsVersion = QStringLiteral("Unknown");
    QString ntProductType = QStringLiteral("Unknown");
    QString versionString;     // pretty product name ("Debian GNU/Linux 12 (bookworm)")
    QString editionString;     // os-release VARIANT
    QString productString;     // os-release NAME
    QString productTypeString; // Qt's product type ("debian")
    QString servicePackString; // os-release VERSION_ID
    QString osVersionString;   // kernel type and version ("linux 6.1.0")
    bool is64Bit = false;
    QString cpuVendorId;       // at most 12 characters
    QString cpuManufacturer;   // at most 10
    QString cpuName;           // at most 48
    QString cpuVendorSpecific; // at most 65
    QString aspiVersion;
    QString codecVersion;
    QStringList driveLayerMessages;
    QString browserVersion;
};

// Facts of the selected drive. capability(number) answers the recorder's capability query.
struct DriveFacts
{
    QString name;
    std::function<bool(uint8_t)> capability;
    uint32_t maxWriteSpeed = 0;
    uint32_t maxReadSpeed = 0;
    uint32_t bufferSize = 0;
};

// The machine's facts from Qt, the os-release file and the processor table (paths injectable
// for tests), and the ASPI-style library in use (its version, see GetFileVersionText).
MachineFacts CollectMachineFacts(const QString& aspiLibraryPath,
                                 const QString& cpuInfoPath = QStringLiteral("/proc/cpuinfo"),
                                 const QString& osReleasePath = QStringLiteral("/etc/os-release"));

DriveFacts ReadDriveFacts(recorder::TVrexBurnerPro& recorder, const QString& driveName);

QString BuildSystemInfo(const QString& programVersion, const MachineFacts& machine,
                        const DriveFacts& drive);

// "a.b.c.d" from a shared library's versioned file name (libfoo.so.1.2.3 gives 1.2.3.0, also
// through a symbolic link); empty when the file does not exist or carries no version.
QString GetFileVersionText(const QString& path);

} // namespace quillmere
