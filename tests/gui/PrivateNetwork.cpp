#include "PrivateNetwork.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillmere::test {
namespace {

constexpr const char* kInsideVariable = "QUILLMERE_PRIVATE_NETWORK";

bool BringLoopbackUp()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    close(fd);
    return up;
}

// Only the loopback interface may be there: then no packet can leave.
bool OnlyLoopback()
{
    struct if_nameindex* interfaces = if_nameindex();
    if (!interfaces)
        return false;
    bool only = true;
    for (struct if_nameindex* entry = interfaces; entry->if_index != 0; ++entry)
        only = only && std::strcmp(entry->if_name, "lo") == 0;
    if_freenameindex(interfaces);
    return only;
}

std::string CurrentFilter()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
}

} // namespace

std::string RunCurrentTestUnder(const std::vector<std::string>& wrapper,
                                const std::vector<std::string>& environment, int& exitCode)
{
    QStringList arguments;
    for (size_t i = 1; i < wrapper.size(); ++i)
        arguments << QString::fromStdString(wrapper[i]);
    arguments << QCoreApplication::applicationFilePath() << QString::fromStdString(CurrentFilter());
    QProcess child;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (const std::string& entry : environment) {
        const size_t equals = entry.find('=');
        variables.insert(QString::fromStdString(entry.substr(0, equals)),
                         QString::fromStdString(entry.substr(equals + 1)));
    }
    child.setProcessEnvironment(variables);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QString::fromStdString(wrapper.at(0)), arguments);
    if (!child.waitForStarted(10000)) {
        exitCode = -1;
        return "could not start " + wrapper.at(0);
    }
    child.waitForFinished(240000);
    exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    return child.readAll().toStdString();
}

bool InsidePrivateNetwork()
{
    static const bool inside = [] {
        if (qEnvironmentVariable(kInsideVariable) != QLatin1String("1"))
            return false;
        return BringLoopbackUp();
    }();
    if (inside && !OnlyLoopback())
        ADD_FAILURE() << "the network namespace has interfaces besides lo";
    return inside;
}

std::optional<std::string> RunCurrentTestInPrivateNetwork()
{
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-rnm"), QStringLiteral("true")});
    if (!probe.waitForStarted(5000))
        return std::string("unshare (util-linux) is not installed: no private network namespace");
    probe.waitForFinished(10000);
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return "no private network namespace here (unshare -rnm: " +
               probe.readAll().trimmed().toStdString() + ")";

    int exitCode = 0;
    const std::string output =
        RunCurrentTestUnder({"unshare", "-rnm"}, {std::string(kInsideVariable) + "=1"}, exitCode);
    if (output.find("[  SKIPPED ]") != std::string::npos && exitCode == 0)
        return "skipped inside the namespace:\n" + output;
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    return std::nullopt;
}

bool SetNamespaceSysctl(const char* path, const std::string& value)
{
    std::ofstream file(path);
    file << value << '\n';
    file.flush();
    return bool(file);
}

std::optional<std::string> UseResolverConfiguration(const std::string& text)
{
    // The file stays for the namespace's life; the namespace ends with the test process.
    static const std::string path = "/tmp/quillmere-resolv-" + std::to_string(getpid());
    std::ofstream file(path);
    file << text;
    file.close();
    if (!file)
        return "cannot write " + path;
    if (mount(path.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
        return std::string("cannot bind over /etc/resolv.conf: ") + std::strerror(errno);
    return std::nullopt;
}

} // namespace quillmere::test
