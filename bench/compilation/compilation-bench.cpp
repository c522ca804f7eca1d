// Adding large trees to the compilation view, on the offscreen platform with the tree view shown:
// the time until the model and its totals are complete, the longest gap of a 10 ms timer while
// the add runs (how long the window stops answering) and the heap bytes per node.
//   compilation-bench WORK_FOLDER [RUNS]
// The trees are those of the image benchmark: 50,000 files of 1 to 16 KiB in 2,500 folders
// (50 top folders of 50), and 100,000 empty files in one folder. Targets: 1.5 s, 100 ms and
// 400 bytes for the first; 2 s for the second.

#include "audio/conversion/AudioConverter.h"
#include "core/Languages.h"
#include "model/CompilationAdder.h"
#include "model/CompilationHost.h"
#include "model/CompilationModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <random>

namespace fs = std::filesystem;
using namespace quillmere;

namespace {

class BenchHost final : public ICompilationHost
{
public:
    const Languages& Texts() const override { return m_texts; }
    void AddLog(const QString&) override { ++logLines; }
    void ShowMessage(const QString&) override {}
    bool OperationRunning() const override { return false; }
    bool ShowFolderSize() const override { return false; }
    // Answered at once: the figures include the duration of every file.
    void RequestAudioDuration(QueueNode& node, const QString& path) override
    {
        const double seconds = m_converter.GetAudioDuration(path.toStdString());
        node.data.IsAudio = seconds > -1;
        node.data.Duration = node.data.IsAudio ? seconds : -1;
    }
    int logLines = 0;

private:
    Languages m_texts;
    conversion::AudioConverter m_converter;
};

void Generate(const fs::path& data)
{
    if (fs::exists(data / ".complete"))
        return;
    std::fprintf(stderr, "bench: generating trees in %s\n", data.c_str());
    fs::remove_all(data);
    std::mt19937 random(7);
    std::string block(16384, '\0');
    for (char& c : block)
        c = char(random());
    char name[64];
    for (int top = 0; top < 50; ++top)
        for (int sub = 0; sub < 50; ++sub) {
            std::snprintf(name, sizeof name, "group %02d/folder %02d", top, sub);
            const fs::path folder = data / "small" / name;
            fs::create_directories(folder);
            for (int i = 0; i < 20; ++i) {
                std::snprintf(name, sizeof name, "document number %02d.txt", i);
                std::ofstream(folder / name, std::ios::binary)
                    .write(block.data(), std::streamsize(1024 + random() % (16384 - 1024)));
            }
        }
    const fs::path flat = data / "flat" / "one folder";
    fs::create_directories(flat);
    for (int i = 0; i < 100000; ++i) {
        std::snprintf(name, sizeof name, "file %06d.dat", i);
        std::ofstream(flat / name);
    }
    std::ofstream(data / ".complete");
}

struct Figures
{
    double seconds = 0;
    double longestGapMs = 0;
    double bytesPerNode = 0;
    int nodes = 0;
    int64_t totalSize = 0;
};

Figures AddOnce(const QString& path)
{
    BenchHost host;
    Figures figures;
    const size_t heapBefore = mallinfo2().uordblks;
    auto model = std::make_unique<VirtualStringTreeQueue>(host);
    QTreeView view;
    view.setUniformRowHeights(true);
    view.setModel(model.get());
    view.resize(950, 500);
    view.show();
    QCoreApplication::processEvents();

    CompilationAdder adder(*model, host);
    adder.SetEventPump([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    QElapsedTimer sinceTick;
    double longest = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    ticker.start();
    sinceTick.start();

    QElapsedTimer clock;
    clock.start();
    adder.AddToCompilation(path, nullptr, -1);
    figures.totalSize = model->TotalSize();
    (void)model->TotalDuration();
    figures.nodes = model->NodeCount();
    figures.seconds = double(clock.nsecsElapsed()) / 1e9;
    // The gap that ends with the add counts too.
    longest = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
    ticker.stop();
    figures.longestGapMs = longest;
    view.expand(model->index(0, 0));
    QCoreApplication::processEvents();
    const size_t heapAfter = mallinfo2().uordblks;
    figures.bytesPerNode = double(heapAfter - heapBefore) / std::max(1, figures.nodes);
    return figures;
}

void Report(const char* title, const QString& path, int runs, double targetSeconds, bool full)
{
    Figures best;
    for (int run = 0; run <= runs; ++run) {
        const Figures figures = AddOnce(path);
        if (run == 0)
            continue; // warm-up: the page cache
        if (best.nodes == 0 || figures.seconds < best.seconds)
            best = figures;
    }
    std::printf("%-36s %7d nodes  %6.3f s (target %.1f s, %.2f of it)", title, best.nodes, best.seconds,
                targetSeconds, best.seconds / targetSeconds);
    if (full)
        std::printf("  longest timer gap %5.1f ms (target 100, %.2f)  %5.0f bytes/node (target 400, %.2f)",
                    best.longestGapMs, best.longestGapMs / 100, best.bytesPerNode, best.bytesPerNode / 400);
    else
        std::printf("  longest timer gap %5.1f ms  %5.0f bytes/node", best.longestGapMs, best.bytesPerNode);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: compilation-bench WORK_FOLDER [RUNS]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const fs::path data = fs::absolute(argv[1]) / "data";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    Generate(data);
    Report("50,000 files in 2,500 folders", QString::fromStdString((data / "small").string()), runs, 1.5, true);
    Report("100,000 files in one folder", QString::fromStdString((data / "flat" / "one folder").string()), runs,
           2.0, false);
    return 0;
}
