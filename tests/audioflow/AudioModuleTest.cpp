#include "FakeMainWindowServices.h"
#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "audio/AudioModule.h"
#include "core/AppFolders.h"
#include "flows/AudioBurnFlow.h"
#include "flows/WaveFolderChoice.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;

namespace {

void MakeSound(const std::filesystem::path& out, const std::string& source, const std::string& options)
{
    const auto result = ShellWithErrors("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i " +
                                        Quote(source) + " " + options + " " + Quote(out.string()));
    ASSERT_EQ(result.status, 0) << result.output;
}

} // namespace

// A folder of 200 music files: the answers come from the workers while the GUI thread goes on
// turning its event loop without a stall.
TEST(AudioModule, DurationsOfAFolderArriveWithoutStallingTheWindow)
{
    TempFolder folder;
    QtEventSink sink;
    AudioModule module(sink);
    const auto first = folder.Path() / "track000.mp3";
    // No Xing header: the length is found by reading the frames, as with many real files.
    MakeSound(first, "sine=frequency=440:duration=30", "-c:a libmp3lame -write_xing 0");
    std::vector<QString> paths;
    for (int i = 0; i < 200; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "track%03d.mp3", i);
        if (i > 0)
            std::filesystem::copy_file(first, folder.Path() / name);
        paths.push_back(QFile::decodeName((folder.Path() / name).c_str()));
    }

    QObject receiver;
    std::vector<double> durations(paths.size(), -2);
    qint64 longestGap = 0;
    QElapsedTimer sinceLastTick;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceLastTick.restart());
    });
    sinceLastTick.start();
    ticker.start();
    for (size_t i = 0; i < paths.size(); ++i)
        module.RequestDuration(paths[i], &receiver, [&durations, i](double seconds) { durations[i] = seconds; });
    EXPECT_EQ(module.PendingDurations(), 200);
    ASSERT_TRUE(WaitUntil([&] { return module.PendingDurations() == 0; }, 120000));
    ticker.stop();
    for (double seconds : durations)
        EXPECT_NEAR(seconds, 30.0, 0.1);
    EXPECT_LT(longestGap, 100) << "the event loop stood still for " << longestGap << " ms";
}

TEST(AudioModule, AnswersForAReceiverThatIsGoneAreDropped)
{
    TempFolder folder;
    QtEventSink sink;
    AudioModule module(sink);
    const auto file = folder.Path() / "six.flac";
    // Six channels: the real playing time, not a third of it.
    MakeSound(file, "sine=frequency=440:duration=3", "-ac 6 -c:a flac");
    EXPECT_NEAR(module.AudioDuration(QFile::decodeName(file.c_str())), 3.0, 0.01);

    int calls = 0;
    {
        QObject receiver;
        module.RequestDuration(QFile::decodeName(file.c_str()), &receiver, [&calls](double) { ++calls; });
    }
    QObject kept;
    double seconds = 0;
    module.RequestDuration(QFile::decodeName((folder.Path() / "missing.mp3").c_str()), &kept,
                           [&](double value) { seconds = value; ++calls; });
    ASSERT_TRUE(module.WaitForDurations(30000));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seconds, -1);
}

TEST(WaveFolderChoice, CandidatesInOrderAndTheFirstWithRoomIsMade)
{
    TempFolder folder;
    AppFolders folders;
    folders.wavFolder = folder.Path() / "program" / "wav";
    const QString setting = QFile::decodeName((folder.Path() / "mine").c_str());
    const QStringList candidates = WaveFolderCandidates(setting, folders);
    ASSERT_GE(candidates.size(), 3);
    EXPECT_EQ(candidates[0], setting + u'/');
    EXPECT_EQ(candidates[1], QFile::decodeName(folders.wavFolder.c_str()) + u'/');
    EXPECT_TRUE(candidates.last().endsWith(QStringLiteral("/QuillmereTempAudio/")));
    for (const QString& candidate : candidates)
        EXPECT_TRUE(candidate.endsWith(u'/'));
    // An empty setting is no candidate.
    EXPECT_EQ(WaveFolderCandidates(QString(), folders).first(), candidates[1]);

    EXPECT_GT(FreeBytesFor(setting + QStringLiteral("/not/yet/there/")), 0);
    EXPECT_EQ(ChooseWaveFolder(candidates, 1), candidates[0]);
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "mine"));
    EXPECT_TRUE(ChooseWaveFolder(candidates, int64_t(1) << 62).isEmpty());
}

TEST(AudioSettings, PauseFrames)
{
    struct Case { int ms; uint32_t frames; };
    for (const Case c : {Case{-1, 0}, Case{0, 0}, Case{2000, 150}, Case{1010, 75}, Case{13, 0}})
        EXPECT_EQ(PauseFrames(c.ms), c.frames) << c.ms;
}
