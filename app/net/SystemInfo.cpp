#include "net/SystemInfo.h"

#include "recorder/VrexBurnerPro.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <QtGlobal>

namespace quillmere {
namespace {

// The recorder's capability numbers, in the order the server expects the lines.
struct CapabilityLine
{
    const char* key;
    uint8_t number;
};

constexpr CapabilityLine kCapabilityLines[] = {
    {"ReadCDR", 1},
    {"ReadCDRW", 2},
    {"ReadDVD", 4},
    {"ReadDVDRW", 5},
    {"ReadDVDR", 4},
    {"ReadDVDRAM", 3},
    {"ReadDVDPLUSR", 6},
    {"ReadDVDPLUSRW", 7},
    {"ReadDVDPLUSRDL", 8},
    {"ReadHDDVDROM", 9},
    {"ReadHDDVDR", 10},
    {"ReadHDDVDRAM", 11},
    {"ReadBDROM", 12},
    {"ReadBDR", 13},
    {"ReadBDRE", 14},
    {"WriteCDR", 21},
    {"WriteCDRW", 22},
    {"WriteDVDR", 24},
    {"WriteDVDRAM", 23},
    {"WriteDVDRW", 25},
    {"WriteDVDPLUSR", 26},
    {"WriteDVDPLUSRW", 27},
    {"WriteDVDPLUSRDL", 28},
    {"WriteHDDVDR", 29},
    {"WriteHDDVDRAM", 30},
    {"WriteBDR", 31},
    {"WriteBDRE", 32},
    {"WriteTest", 41},
    {"UnderrunProtection", 42},
};

// "key: value" lines of the processor table; the first processor's value.
QString CpuField(const QByteArray& table, const char* key)
{
    for (const QByteArray& line : table.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != key)
            continue;
        return QString::fromUtf8(line.mid(colon + 1).trimmed());
    }
    return {};
}

// KEY=value or KEY="value" lines of os-release.
QString OsReleaseField(const QByteArray& text, const char* key)
{
    const QByteArray prefix = QByteArray(key) + '=';
    for (const QByteArray& line : text.split('\n')) {
        if (!line.startsWith(prefix))
            continue;
        QByteArray value = line.mid(prefix.size()).trimmed();
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return QString::fromUtf8(value);
    }
    return {};
}

QByteArray ReadSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(256 * 1024);
}

QString Manufacturer(const QString& vendorId)
{
    if (vendorId == u"GenuineIntel")
        return QStringLiteral("Intel");
    if (vendorId == u"AuthenticAMD")
        return QStringLiteral("AMD");
    if (vendorId == u"CentaurHauls")
        return QStringLiteral("Centaur");
    if (vendorId == u"GenuineTMx86" || vendorId == u"TransmetaCPU")
        return QStringLiteral("Transmeta");
    return vendorId;
}

} // namespace

MachineFacts CollectMachineFacts(const QString& aspiLibraryPath, const QString& cpuInfoPath,
                                 const QString& osReleasePath)
{
    MachineFacts facts;
    const QByteArray osRelease = ReadSmallFile(osReleasePath);
    facts.versionString = QSysInfo::prettyProductName();
    facts.editionString = OsReleaseField(osRelease, "VARIANT");
    facts.productString = OsReleaseField(osRelease, "NAME");
    facts.productTypeString = QSysInfo::productType();
    facts.servicePackString = OsReleaseField(osRelease, "VERSION_ID");
    facts.osVersionString = QSysInfo::kernelType() + u' ' + QSysInfo::kernelVersion();
    facts.is64Bit = QSysInfo::WordSize == 64 ||
                    QSysInfo::currentCpuArchitecture().contains(QStringLiteral("64"));

    const QByteArray cpu = ReadSmallFile(cpuInfoPath);
    QString vendor = CpuField(cpu, "vendor_id");
    QString name = CpuField(cpu, "model name");
    if (vendor.isEmpty()) // processors without the x86 fields (ARM: "CPU implementer")
        vendor = CpuField(cpu, "CPU implementer");
    if (name.isEmpty())
        name = QSysInfo::currentCpuArchitecture();
    facts.cpuVendorId = vendor.left(12);
    facts.cpuManufacturer = Manufacturer(vendor).left(10);
    facts.cpuName = name.left(48);
    facts.cpuVendorSpecific = QString();

    facts.aspiVersion = GetFileVersionText(aspiLibraryPath);
    facts.browserVersion = QString::fromLatin1(qVersion());
    return facts;
}

DriveFacts ReadDriveFacts(recorder::TVrexBurnerPro& recorder, const QString& driveName)
{
    DriveFacts drive;
    drive.name = driveName;
    drive.capability = [&recorder](uint8_t number) { return recorder.GetCapability(number) != 0; };
    drive.maxWriteSpeed = recorder.GetMaxWriteSpeed();
    drive.maxReadSpeed = recorder.GetMaxReadSpeed();
    drive.bufferSize = recorder.BufferSize();
    return drive;
}

QString BuildSystemInfo(const QString& programVersion, const MachineFacts& machine,
                        const DriveFacts& drive)
{
    QStringList lines;
    const auto add = [&lines](const QString& key, const QString& value) {
        lines << key + u'=' + value;
    };
    add(QStringLiteral("QuillmereVersion"), programVersion);
    add(QStringLiteral("WindowsVersion"), machine.windowsVersion);
    add(QStringLiteral("NtProductType"), machine.ntProductType);
    add(QStringLiteral("WindowsVersionString"), machine.versionString);
    add(QStringLiteral("WindowsEditionString"), machine.editionString);
    add(QStringLiteral("WindowsProductString"), machine.productString);
    add(QStringLiteral("NtProductTypeString"), machine.productTypeString);
    add(QStringLiteral("WindowsServicePackVersionString"), machine.servicePackString);
    add(QStringLiteral("OSVersionString"), machine.osVersionString);
    add(QStringLiteral("64bit"), machine.is64Bit ? QStringLiteral("1") : QStringLiteral("0"));
    add(QStringLiteral("CpuInfo.VendorIDString"), machine.cpuVendorId.left(12));
    add(QStringLiteral("CpuInfo.Manufacturer"), machine.cpuManufacturer.left(10));
    add(QStringLiteral("CpuInfo.CpuName"), machine.cpuName.left(48));
    add(QStringLiteral("CpuInfo.TransmetaSpecific.TransmetaInformations"),
        machine.cpuVendorSpecific.left(65));
    add(QStringLiteral("AspiVersion"), machine.aspiVersion);
    add(QStringLiteral("WMVCORE Version"), machine.codecVersion);
    if (!machine.driveLayerMessages.isEmpty())
        add(QStringLiteral("QuillmereASPIMessage"), machine.driveLayerMessages.join(u';'));
    add(QStringLiteral("InternetExplorerVersion"), machine.browserVersion);
    add(QStringLiteral("DeviceName"), drive.name);
    for (const CapabilityLine& line : kCapabilityLines) {
        const bool has = drive.capability && drive.capability(line.number);
        add(QString::fromLatin1(line.key), has ? QStringLiteral("YES") : QStringLiteral("NO"));
    }
    add(QStringLiteral("DeviceMaxWriteSpeed"), QString::number(drive.maxWriteSpeed));
    add(QStringLiteral("DeviceMaxReadSpeed"), QString::number(drive.maxReadSpeed));
    add(QStringLiteral("DeviceBufferSize"), QString::number(drive.bufferSize));
    return lines.join(QStringLiteral("\r\n"));
}

QString GetFileVersionText(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return {};
    const QString name = QFileInfo(info.canonicalFilePath()).fileName();
    static const QRegularExpression versioned(QStringLiteral("\\.so\\.(\\d+(?:\\.\\d+){0,3})$"));
    const QRegularExpressionMatch match = versioned.match(name);
    if (!match.hasMatch())
        return {};
    QStringList numbers = match.captured(1).split(u'.');
    while (numbers.size() < 4)
        numbers << QStringLiteral("0");
    return numbers.join(u'.');
}

} // namespace quillmere
