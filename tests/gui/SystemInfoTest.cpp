// The system-information text, its form encoding and the drive-information post, against the
// virtual recorder and a web server of the test's own on 127.0.0.1.

#include "net/SystemInfo.h"

#include "FakeMainWindowServices.h"
#include "FormEncode.h"
#include "GuiTestSupport.h"
#include "LoopbackHttpServer.h"
#include "net/DriveInfoSubmission.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;

namespace {

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The values that differ from machine to machine, replaced by "*".
QString MaskMachineValues(const QString& info)
{
    static const QStringList machineKeys = {"WindowsVersionString",
                                            "WindowsEditionString",
                                            "WindowsProductString",
                                            "NtProductTypeString",
                                            "WindowsServicePackVersionString",
                                            "OSVersionString",
                                            "64bit",
                                            "CpuInfo.VendorIDString",
                                            "CpuInfo.Manufacturer",
                                            "CpuInfo.CpuName",
                                            "InternetExplorerVersion"};
    QStringList lines = info.split(QStringLiteral("\r\n"));
    for (QString& line : lines) {
        const QString key = line.section(u'=', 0, 0);
        if (machineKeys.contains(key))
            line = key + QStringLiteral("=*");
    }
    return lines.join(u'\n');
}

} // namespace

TEST(FormEncode, KeepsTheSafeSetAndEncodesEveryOtherByte)
{
    const std::pair<QString, QByteArray> cases[] = {
        {"a b/c", "a+b%2fc"},
        {"50%", "50%25"},
        {"!$'()*-.@_", "!$'()*-.@_"},
        {"AZaz09", "AZaz09"},
        {"bugs\\form_ok2.htm", "bugs%5cform_ok2.htm"},
        {"x=1&y=2", "x%3d1%26y%3d2"},
        {"line\r\nnext\t", "line%0d%0anext%09"},
        {QString(QChar(0)) + "z", "%00z"},
        {"\xc3\xa9\xe2\x82\xac", "%c3%a9%e2%82%ac"}, // é and € as their UTF-8 bytes
        {"~#+,;:\"<>", "%7e%23%2b%2c%3b%3a%22%3c%3e"},
        {"", ""},
    };
    for (const auto& [text, encoded] : cases)
        EXPECT_EQ(FormEncode(text), encoded) << text.toStdString();
}

TEST(GetFileVersionText, NumbersOfAVersionedLibraryName)
{
    TempFolder folder;
    const QString dir = QString::fromStdString(folder.Path().string());
    WriteFile(dir + "/libaspi.so.4.60.0.1021", "x");
    WriteFile(dir + "/libshort.so.2.1", "x");
    WriteFile(dir + "/plain.so", "x");
    QFile::link(dir + "/libaspi.so.4.60.0.1021", dir + "/libaspi.so");
    QDir().mkpath(dir + "/libdir.so.1");

    const std::pair<QString, QString> cases[] = {
        {dir + "/libaspi.so.4.60.0.1021", "4.60.0.1021"},
        {dir + "/libaspi.so", "4.60.0.1021"}, // through the link
        {dir + "/libshort.so.2.1", "2.1.0.0"},
        {dir + "/plain.so", ""},
        {dir + "/missing.so.1.2", ""},
        {dir + "/libdir.so.1", ""},
        {"", ""},
    };
    for (const auto& [path, version] : cases)
        EXPECT_EQ(GetFileVersionText(path), version) << path.toStdString();
}

TEST(SystemInfo, MachineFactsComeFromTheProcessorTableAndOsRelease)
{
    TempFolder folder;
    const QString dir = QString::fromStdString(folder.Path().string());
    WriteFile(dir + "/cpuinfo",
              "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R) CPU "
              "E5-2690 v4 @ 2.60GHz with a name far longer than forty-eight characters\n\n"
              "processor\t: 1\nvendor_id\t: Other\n");
    WriteFile(dir + "/os-release",
              "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nVARIANT='Workstation'\n");

    const MachineFacts facts =
        CollectMachineFacts(QString(), dir + "/cpuinfo", dir + "/os-release");
    EXPECT_EQ(facts.cpuVendorId, "GenuineIntel");
    EXPECT_EQ(facts.cpuManufacturer, "Intel");
    EXPECT_EQ(facts.cpuName, "Intel(R) Xeon(R) CPU E5-2690 v4 @ 2.60GHz with a"); // 48 characters
    EXPECT_EQ(facts.productString, "Debian GNU/Linux");
    EXPECT_EQ(facts.servicePackString, "12");
    EXPECT_EQ(facts.editionString, "Workstation");
    EXPECT_EQ(facts.windowsVersion, "Unknown");
    EXPECT_TRUE(facts.aspiVersion.isEmpty());
}

// The capability lines in the server's order, not the recorder's numbering: a drive that has
// every odd capability number shows which number each line asked for.
TEST(SystemInfo, CapabilityLinesFollowTheServersOrder)
{
    MachineFacts machine;
    machine.driveLayerMessages = {"first", "second"};
    DriveFacts drive;
    drive.name = "VENDOR MODEL";
    drive.capability = [](uint8_t number) { return number % 2 == 1; };
    drive.maxWriteSpeed = 16620;
    drive.maxReadSpeed = 22160;
    drive.bufferSize = 2097152;

    const QStringList lines = BuildSystemInfo("1.2.3.0", machine, drive).split("\r\n");
    const int device = int(lines.indexOf("DeviceName=VENDOR MODEL"));
    ASSERT_GE(device, 0);
    EXPECT_EQ(lines[device - 2], "QuillmereASPIMessage=first;second");
    const QStringList expected = {"ReadCDR=YES",
                                  "ReadCDRW=NO",
                                  "ReadDVD=NO",
                                  "ReadDVDRW=YES",
                                  "ReadDVDR=NO",
                                  "ReadDVDRAM=YES",
                                  "ReadDVDPLUSR=NO",
                                  "ReadDVDPLUSRW=YES",
                                  "ReadDVDPLUSRDL=NO",
                                  "ReadHDDVDROM=YES",
                                  "ReadHDDVDR=NO",
                                  "ReadHDDVDRAM=YES",
                                  "ReadBDROM=NO",
                                  "ReadBDR=YES",
                                  "ReadBDRE=NO",
                                  "WriteCDR=YES",
                                  "WriteCDRW=NO",
                                  "WriteDVDR=NO",
                                  "WriteDVDRAM=YES",
                                  "WriteDVDRW=YES",
                                  "WriteDVDPLUSR=NO",
                                  "WriteDVDPLUSRW=YES",
                                  "WriteDVDPLUSRDL=NO",
                                  "WriteHDDVDR=YES",
                                  "WriteHDDVDRAM=NO",
                                  "WriteBDR=YES",
                                  "WriteBDRE=NO",
                                  "WriteTest=YES",
                                  "UnderrunProtection=NO",
                                  "DeviceMaxWriteSpeed=16620",
                                  "DeviceMaxReadSpeed=22160",
                                  "DeviceBufferSize=2097152"};
    EXPECT_EQ(lines.mid(device + 1), expected);
}

TEST(SystemInfo, GoldenTextOnTheVirtualRecorder)
{
    GuiTestHome home;
    FakeMainWindowServices services(home.Home());
    ASSERT_TRUE(services.OpenRecorders());
    recorder::TVrexBurnerPro& burner = services.VrexBurner();
    const QString name = QString::fromStdString(burner.GetDriveDescription(0));

    const QString info = BuildSystemInfo(
        "1.0.0.0", CollectMachineFacts(QString::fromStdString(VirtualRecorderLibrary())),
        ReadDriveFacts(burner, name));
    EXPECT_FALSE(info.endsWith("\r\n"));
    EXPECT_EQ(MaskMachineValues(info).toStdString(), R"(QuillmereVersion=1.0.0.0
WindowsVersion=Unknown
NtProductType=Unknown
WindowsVersionString=*
WindowsEditionString=*
WindowsProductString=*
NtProductTypeString=*
WindowsServicePackVersionString=*
OSVersionString=*
64bit=*
CpuInfo.VendorIDString=*
CpuInfo.Manufacturer=*
CpuInfo.CpuName=*
CpuInfo.TransmetaSpecific.TransmetaInformations=
AspiVersion=
WMVCORE Version=
InternetExplorerVersion=*
DeviceName=0:0:0,V: QUILLMRE VIRTUAL RECORDER 1.00 
ReadCDR=YES
ReadCDRW=YES
ReadDVD=YES
ReadDVDRW=YES
ReadDVDR=YES
ReadDVDRAM=YES
ReadDVDPLUSR=YES
ReadDVDPLUSRW=YES
ReadDVDPLUSRDL=YES
ReadHDDVDROM=YES
ReadHDDVDR=YES
ReadHDDVDRAM=YES
ReadBDROM=YES
ReadBDR=YES
ReadBDRE=YES
WriteCDR=YES
WriteCDRW=YES
WriteDVDR=YES
WriteDVDRAM=YES
WriteDVDRW=YES
WriteDVDPLUSR=YES
WriteDVDPLUSRW=YES
WriteDVDPLUSRDL=YES
WriteHDDVDR=YES
WriteHDDVDRAM=YES
WriteBDR=YES
WriteBDRE=YES
WriteTest=YES
UnderrunProtection=YES
DeviceMaxWriteSpeed=22160
DeviceMaxReadSpeed=22160
DeviceBufferSize=0)");
}

// The post: form fields, user agent and content type as sent; the reply reaches the caller as
// plain text only when the server took the post, and every failure ends with a log line.
TEST(DriveInfoSubmission, PostsTheFieldsAndHandsOnOnlyAnAcceptedReply)
{
    struct Case
    {
        const char* name;
        int status;
        QByteArray body;
        LoopbackHttpServer::Mode mode;
        QString reply;   // what the caller is given
        QString logPart; // a part of the log line, when one is expected
    };
    const Case cases[] = {
        {"accepted", 200, "<b>Thanks</b>\n", LoopbackHttpServer::Mode::Answer, "<b>Thanks</b>", ""},
        {"empty", 200, "", LoopbackHttpServer::Mode::Answer, "", ""},
        {"error page", 500, "<h1>Internal error</h1>", LoopbackHttpServer::Mode::Answer, "",
         "Drive information"},
        {"oversized", 200, "", LoopbackHttpServer::Mode::Oversized, "", "longer than"},
        {"silent", 200, "", LoopbackHttpServer::Mode::Silent, "", "in time"},
    };
    const QString info = "QuillmereVersion=1.0.0.0\r\nWMVCORE Version=\r\n"
                         "DeviceName=A&B =C\xc3\xa9\r\nWriteTest=YES";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server;
        server.SetReply(c.status, c.body, c.mode);
        TDriveInfoSubmission submission;
        submission.SetTimeout(1500);
        QStringList replies, logs;
        bool finished = false;
        QObject::connect(&submission, &TDriveInfoSubmission::finished, [&] { finished = true; });
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(submission.SubmitDriveInfo(
            server.Address("/drives/add"), info, "1.0.0.0",
            [&](const QString& reply) { replies << reply; },
            [&](const QString& line) { logs << line; }));
        EXPECT_TRUE(submission.Running()); // the caller goes on at once
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 10000));
        EXPECT_LT(clock.elapsed(), 8000);

        ASSERT_EQ(server.requests.size(), 1);
        const LoopbackHttpServer::Request& request = server.requests[0];
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/drives/add");
        EXPECT_EQ(request.headers.value("user-agent"), "QuillmereSubmitBurner-1.0.0.0");
        EXPECT_EQ(request.headers.value("content-type"), "application/x-www-form-urlencoded");
        const QUrlQuery fields(QString::fromLatin1(request.body));
        EXPECT_EQ(fields.queryItemValue("QuillmereVersion", QUrl::FullyDecoded), "1.0.0.0");
        EXPECT_EQ(fields.queryItemValue("DeviceName", QUrl::FullyDecoded),
                  QString::fromUtf8("A&B =C\xc3\xa9"));
        EXPECT_TRUE(fields.hasQueryItem("WMVCORE%20Version"));
        EXPECT_EQ(fields.queryItems().size(), 4);

        EXPECT_EQ(replies, c.reply.isEmpty() ? QStringList() : QStringList{c.reply});
        if (QString(c.logPart).isEmpty())
            EXPECT_TRUE(logs.isEmpty()) << logs.join('|').toStdString();
        else {
            ASSERT_EQ(logs.size(), 1);
            EXPECT_TRUE(logs[0].contains(c.logPart)) << logs[0].toStdString();
        }
    }
}

TEST(DriveInfoSubmission, AnEmptyOrForeignAddressContactsNothing)
{
    LoopbackHttpServer server;
    TDriveInfoSubmission submission;
    const QString port = server.Address("").section(':', 2);
    const QStringList addresses = {QString(), QString("   "), "ftp://127.0.0.1:" + port + "/",
                                   "file:///etc/passwd", "127.0.0.1:" + port};
    for (const QString& address : addresses) {
        EXPECT_FALSE(submission.SubmitDriveInfo(address, "A=1", "1", nullptr, nullptr))
            << address.toStdString();
        EXPECT_FALSE(submission.Running());
    }
    QTest::qWait(100);
    EXPECT_EQ(server.connections, 0);
}
