// Burns a folder tree through the window program's data flow and progress window onto the
// virtual recorder (the folders come from QUILLMERE_HOME and QUILLMERE_VDRIVE_DIR, a blank disc
// already inserted), and prints the wall time of the job and the longest time the GUI thread
// did not get to run its event loop:
//   window-burn-bench TREE
//   -> "seconds=12.345 longest_stall_ms=37 stalls_over_100ms=0 setup_seconds=0.120"
// seconds runs from the Burn command to the end of the job; setup is the compilation being built
// and the recorder opened before it.

#include "BurnFixture.h"
#include "flows/DriveController.h"
#include "windows/DriveComboBox.h"
#include "flows/MainJobDrive.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

using namespace quillmere;

namespace {

// Folders before their contents, as the compilation view keeps them.
void AddTree(test::ListCompilation& compilation, const QString& path, int depth)
{
    const QFileInfo info(path);
    test::ListCompilation::Node node;
    node.data.Name = info.fileName();
    node.data.Path = info.absoluteFilePath();
    node.data.IsFolder = info.isDir();
    node.data.Size = info.isDir() ? 0 : info.size();
    node.depth = depth;
    compilation.nodes.push_back(node);
    if (!info.isDir())
        return;
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo& entry : entries)
        AddTree(compilation, entry.absoluteFilePath(), depth + 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QElapsedTimer process;
    process.start();
    if (argc != 2) {
        std::fprintf(stderr, "usage: window-burn-bench TREE\n");
        return 2;
    }
    test::FakeMainWindowServices services(std::filesystem::path(qgetenv("QUILLMERE_HOME").constData()));
    if (!services.OpenRecorders()) {
        std::fprintf(stderr, "window-burn-bench: the virtual recorder cannot be opened\n");
        return 1;
    }
    SettingsRecord& settings = services.Settings();
    settings.CloseDisc = false;
    settings.VerifyAfterBurn = false;
    settings.DataISO9660v1999 = false;
    for (ConfirmationTriple& triple : settings.Confirmations)
        triple = {true, true, true};
    // The same tree as `quillmere-cli burn TREE/*`: its entries at the top.
    const QString tree = QString::fromLocal8Bit(argv[1]);
    for (const QFileInfo& entry :
         QDir(tree).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name))
        AddTree(services.compilation, entry.absoluteFilePath(), 0);

    QComboBox driveBox;
    TDriveComboBox speedBox;
    TDriveController drives(services, driveBox, speedBox); // pushes the settings before the job
    services.drives = &drives;
    TMainJobDrive drive(services, [&services] {
        return QString::fromStdString(services.VrexBurner().GetDriveDescription(0));
    });
    DataBurnFlow flow(services, drive);
    bool ended = false;
    bool succeeded = false;
    QObject::connect(&flow, &DataBurnFlow::jobEnded, [&](bool ok) {
        ended = true;
        succeeded = ok;
    });

    // A 5 ms heartbeat: any longer gap is time the GUI thread spent away from its event loop.
    QElapsedTimer sinceBeat;
    qint64 longestGap = 0;
    int stallsOver100 = 0;
    QTimer heartbeat;
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 gap = sinceBeat.restart();
        longestGap = std::max(longestGap, gap);
        stallsOver100 += gap > 100;
    });

    QElapsedTimer job;
    const double setupSeconds = process.elapsed() / 1000.0; // services, recorder, compilation
    QTimer::singleShot(0, [&] {
        sinceBeat.start();
        heartbeat.start();
        job.start();
        flow.BurnData();
        if (!ended && !services.Job().Busy()) { // refused before it began: nothing will end it
            std::fprintf(stderr, "window-burn-bench: the burn did not start:\n%s\n",
                         services.logPieces.join(QLatin1Char('\n')).toLocal8Bit().constData());
            std::exit(1);
        }
    });
    while (!ended)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    const double seconds = job.elapsed() / 1000.0;
    heartbeat.stop();
    std::printf("seconds=%.3f longest_stall_ms=%lld stalls_over_100ms=%d setup_seconds=%.3f\n",
                seconds, static_cast<long long>(longestGap), stallsOver100, setupSeconds);
    if (!succeeded)
        std::fprintf(stderr, "window-burn-bench: the burn failed:\n%s\n",
                     services.logPieces.join(QLatin1Char('\n')).toLocal8Bit().constData());
    return succeeded ? 0 : 1;
}
