// Pictures of the progress window converting and then writing an audio CD, for review: run with
// QUILLMERE_SCREENSHOTS=FOLDER (under Xvfb for the desktop's look); skipped otherwise.

#include "AudioFlowFixture.h"

#include <QPixmap>

using namespace quillmere;
using namespace quillmere::test;

TEST(AudioScreenshots, ConversionThenWriting)
{
    const QString folder = qEnvironmentVariable("QUILLMERE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "QUILLMERE_SCREENSHOTS is not set";
    AudioFlowFixture f;
    const auto first = f.User("Morning Raga.flac");
    const auto second = f.User("Evening Song.mp3");
    MakeSound(first, "sine=frequency=440:duration=900", "-ar 48000 -ac 2 -c:a flac");
    MakeSound(second, "sine=frequency=660:duration=60", "-c:a libmp3lame");
    f.Add(first);
    f.Add(second);
    ASSERT_TRUE(f.Vdrive()->SetPacing(3000).Ok());
    int forwarded = 0;
    auto forward = [&] {
        TFormBurnInProgress* window = TFormBurnInProgress::Current();
        for (; forwarded < f.services.logPieces.size(); ++forwarded)
            if (window)
                window->AppendLogLine(f.services.logPieces[forwarded], false, true);
    };
    f.flow.BurnAudio();
    auto shoot = [&](const char* name, const std::function<bool()>& when) {
        ASSERT_TRUE(WaitUntil([&] { forward(); return when(); }, 120000)) << name;
        TFormBurnInProgress* window = TFormBurnInProgress::Current();
        ASSERT_NE(window, nullptr);
        window->Tick();
        forward();
        EXPECT_TRUE(window->grab().save(folder + QStringLiteral("/progress-") +
                                        QString::fromLatin1(name) + QStringLiteral(".png")));
    };
    shoot("audio-conversion", [&] { return f.WaveFolderFiles().size() == 1; });
    shoot("audio-writing", [&] {
        auto& cue = f.services.CueBurner();
        return cue.TotalBytes() > 0 && cue.WrittenBytes() > cue.TotalBytes() / 3;
    });
    ASSERT_TRUE(f.WaitForJobEnd(300000));
}
