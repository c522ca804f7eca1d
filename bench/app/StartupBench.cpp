// Starts the window program the way quillmere does (folders from QUILLMERE_HOME, the default
// drive layer, the virtual recorder) and prints the milliseconds from the process's start to
// the end of the main window's first show, then ends. "--prepare" writes the configuration
// first, so that the measured runs are not a first start (which asks a question).

#include "ProgramFolders.h"
#include "core/ConfigTable.h"
#include "windows/MainWindow.h"

#include <QApplication>
#include <QFile>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <unistd.h>

using namespace quillmere;

namespace {

// Milliseconds since the process was created (its start time in /proc/self/stat).
double MillisecondsSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble(); // field 22 of the whole line
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const double now = double(boot.tv_sec) * 1000.0 + double(boot.tv_nsec) / 1e6;
    return now - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

} // namespace

int main(int argc, char** argv)
{
    const auto entered = std::chrono::steady_clock::now();
    QApplication application(argc, argv);
    MainWindowDependencies dependencies;
    dependencies.folders = ProgramFolders(QApplication::applicationDirPath().toStdString());
    if (argc > 1 && QByteArray(argv[1]) == "--prepare") {
        (void)CreateProgramFolders(dependencies.folders);
        ConfigTable table;
        table.WriteSetting(QStringLiteral("0.4"), QStringLiteral("ENGLISH"));
        return table.SaveConfig(dependencies.folders.configFile).Ok() ? 0 : 1;
    }
    TFormMasterKVX window(dependencies);
    window.Start();
    const double inMain =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - entered)
            .count();
    std::printf("%.1f %.1f %s\n", MillisecondsSinceProcessStart(), inMain,
                window.FirstShowDone() ? "shown" : "not-shown");
    return window.FirstShowDone() ? 0 : 1;
}
