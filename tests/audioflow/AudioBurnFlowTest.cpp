#include "AudioFlowFixture.h"
#include "windows/SettingsWindow.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>
#include <chrono>
#include <thread>

using namespace quillmere;
using namespace quillmere::test;

namespace {

bool StartsWithAny(const QStringList& lines, const QString& start)
{
    for (const QString& line : lines)
        if (line.startsWith(start))
            return true;
    return false;
}

// Bytes that no compression shortens.
std::string Noise(size_t count)
{
    std::string bytes(count, '\0');
    uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    return bytes;
}

} // namespace

TEST(AudioBurnFlow, MixedSourcesBecomeTracksWithPausesAndCdText)
{
    AudioFlowFixture f;
    SettingsRecord& settings = f.services.Settings();
    settings.PauseBetweenTracksMs = 2000;
    settings.AudioTitleTemplate = QStringLiteral("Mix <#increment>");
    settings.AudioVolumeIncrement = 7;
    settings.CDTextCatalog = QStringLiteral("0123456789012");
    const auto wav = f.User("cd.wav");
    const auto mp3 = f.User("tune.mp3");
    const auto flac = f.User("hi-res.flac");
    MakeSound(wav, "sine=frequency=440:duration=5", "-ar 44100 -ac 2 -c:a pcm_s16le");
    // The tags of the sources become their tracks' CD-Text.
    MakeSound(mp3, "sine=frequency=660:duration=6",
              "-ar 44100 -ac 2 -c:a libmp3lame -b:a 192k -metadata title='Tune' "
              "-metadata artist='Lame Band'");
    MakeSound(flac, "sine=frequency=880:duration=5",
              "-ar 44100 -ac 2 -sample_fmt s16 -c:a flac -metadata title='High Resolution' "
              "-metadata artist='Flac Band'");
    const std::string userWave = ReadFile(wav);
    f.Add(wav);
    f.Add(mp3);
    WriteFile(f.User("notes.txt"), "not music");
    f.Add(f.User("notes.txt"));
    f.Add(flac);

    ASSERT_TRUE(f.Burn()) << f.LogText();
    EXPECT_TRUE(f.Logged(f.Text(11, 57))) << f.LogText();
    EXPECT_EQ(f.services.trayStatus, f.Text(10, 15));
    EXPECT_EQ(settings.AudioBurnCount, 1);
    EXPECT_EQ(settings.AudioVolumeIncrement, 8);
    // The user's own CD-format WAVE was recorded as it is and is still there, unchanged; what
    // the conversion made is gone.
    ASSERT_EQ(f.flow.ConvertedFiles().size(), 3);
    EXPECT_EQ(f.flow.ConvertedFiles()[0], QFile::decodeName(wav.c_str()));
    EXPECT_EQ(ReadFile(wav), userWave);
    EXPECT_TRUE(f.WaveFolderFiles().isEmpty()) << f.WaveFolderFiles().join(' ').toStdString();

    const ExportedCd cd = f.Export();
    ASSERT_EQ(cd.tracks.size(), 3u) << cd.cue;
    EXPECT_NE(cd.cue.find("TITLE \"Mix 7\""), std::string::npos) << cd.cue;
    for (const char* text : {"CATALOG 0123456789012", "TITLE \"Tune\"", "PERFORMER \"Lame Band\"",
                             "TITLE \"High Resolution\"", "PERFORMER \"Flac Band\""})
        EXPECT_NE(cd.cue.find(text), std::string::npos) << text << "\n" << cd.cue;
    for (size_t i = 1; i < cd.tracks.size(); ++i)
        EXPECT_EQ(cd.tracks[i].index1 - cd.tracks[i].index0, 150) << cd.cue; // 2 s pregaps
    const auto scratch = f.home.Path();
    EXPECT_TRUE(SamePcm(cd.TrackPcm(0), FfmpegPcm(wav, scratch)));
    EXPECT_TRUE(SamePcm(cd.TrackPcm(1), FfmpegPcm(mp3, scratch)));
    EXPECT_TRUE(SamePcm(cd.TrackPcm(2), FfmpegPcm(flac, scratch)));

    const auto info = ShellWithErrors("cd-info --no-device-info --no-cddb --cue-file " +
                                      Quote((f.home.Path() / "cd.cue").string()));
    EXPECT_NE(info.output.find("CD-DA"), std::string::npos) << info.output;
    EXPECT_EQ(std::regex_search(info.output, std::regex(R"(\n\s*3: [0-9:]+\s+\d+\s+audio)")), true)
        << info.output;
}

TEST(AudioBurnFlow, SameNamesInTwoFoldersAndAFailedSource)
{
    AudioFlowFixture f;
    const auto first = f.User("a/song.mp3");
    const auto second = f.User("b/song.flac");
    const auto broken = f.User("c/broken.mp3");
    MakeSound(first, "sine=frequency=500:duration=5", "-ar 44100 -ac 2 -c:a libmp3lame");
    MakeSound(second, "sine=frequency=1000:duration=5", "-ar 44100 -ac 1 -c:a flac");
    MakeSound(broken, "sine=frequency=300:duration=5", "-ar 44100 -ac 2 -c:a libmp3lame");
    f.Add(first);
    f.Add(broken);
    f.Add(second);
    ASSERT_TRUE(f.module.WaitForDurations(60000));
    // The file is damaged after it joined the compilation.
    WriteFile(broken, std::string(40000, 'x'));

    // Told which file failed, the user declines: nothing is recorded.
    f.services.dialogs.AnswerMessage(Answer::No);
    f.flow.BurnAudio();
    ASSERT_TRUE(f.WaitForJobEnd());
    EXPECT_FALSE(f.lastSucceeded);
    const auto& asked = f.services.dialogs.AskedSoFar();
    ASSERT_FALSE(asked.empty());
    EXPECT_TRUE(asked.back().text.contains(QStringLiteral("broken.mp3"))) << asked.back().text.toStdString();
    EXPECT_TRUE(StartsWithAny(f.services.logPieces, QStringLiteral("Not converted: \"") +
                                                        QFile::decodeName(broken.c_str())))
        << f.LogText();
    EXPECT_EQ(f.WrittenBlocks(), 0u);
    EXPECT_TRUE(f.WaveFolderFiles().isEmpty());
    EXPECT_EQ(TFormBurnInProgress::Current(), nullptr);

    // Yes records the two others, each as its own track.
    f.services.dialogs.AnswerMessage(Answer::Yes);
    ASSERT_TRUE(f.Burn()) << f.LogText();
    const ExportedCd cd = f.Export();
    ASSERT_EQ(cd.tracks.size(), 2u) << cd.cue;
    EXPECT_NE(cd.TrackPcm(0), cd.TrackPcm(1));
    EXPECT_TRUE(SamePcm(cd.TrackPcm(0), FfmpegPcm(first, f.home.Path())));
    EXPECT_TRUE(SamePcm(cd.TrackPcm(1), FfmpegPcm(second, f.home.Path(), true)));
}

TEST(AudioBurnFlow, WrongMediumEndsTheJobAndADataBurnCanStillBeAborted)
{
    AudioFlowFixture f;
    const auto wav = f.User("one.wav");
    MakeSound(wav, "sine=frequency=440:duration=5", "-ar 22050 -ac 1 -c:a pcm_u8");
    f.Add(wav);
    ASSERT_TRUE(f.module.WaitForDurations(60000));

    // A DVD+R from the start: refused before anything is converted.
    f.home.Insert(vdrive::MediumKind::DvdPlusR);
    f.flow.BurnAudio();
    EXPECT_FALSE(f.services.Job().Busy());
    EXPECT_TRUE(f.Logged(f.Text(11, 53))) << f.LogText();
    EXPECT_EQ(TFormBurnInProgress::Current(), nullptr);

    // A CD-R swapped for a DVD+R while the files are converted: refused before writing, and
    // the job ends with every flag cleared.
    f.home.Insert(vdrive::MediumKind::CdR);
    f.services.logPieces.clear();
    f.flow.BurnAudio();
    ASSERT_TRUE(f.services.Job().Busy());
    f.home.Insert(vdrive::MediumKind::DvdPlusR);
    ASSERT_TRUE(f.WaitForJobEnd());
    EXPECT_FALSE(f.lastSucceeded);
    EXPECT_TRUE(f.Logged(f.Text(11, 53))) << f.LogText();
    EXPECT_EQ(TFormBurnInProgress::Current(), nullptr);

    // The next data burn shows the data recorder's progress and its abort reaches it.
    ASSERT_TRUE(f.Vdrive()->SetPacing(4000).Ok());
    ListCompilation::Node node;
    const auto big = f.User("big.bin");
    WriteFile(big, Noise(12 * 1024 * 1024));
    node.data.Path = QFile::decodeName(big.c_str());
    node.data.Name = QStringLiteral("big.bin");
    node.data.Size = int64_t(std::filesystem::file_size(big));
    f.services.compilation.nodes = {node};
    f.dataFlow.BurnData();
    ASSERT_TRUE(WaitUntil([&] { return f.services.VrexBurner().SectorsWritten() > 256; }, 60000));
    TFormBurnInProgress* window = TFormBurnInProgress::Current();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Mode(), TProgressMode::DataBurn);
    f.services.dialogs.AnswerMessage(Answer::Yes);
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(f.Logged(f.Text(11, 39))) << f.LogText();
    ASSERT_TRUE(f.WaitForJobEnd());
    EXPECT_FALSE(f.lastSucceeded);
    EXPECT_LT(f.WrittenBlocks(), 12u * 512u);
}

TEST(AudioBurnFlow, AbortDuringConversionRecordsNothingAndLeavesNoPartialFile)
{
    AudioFlowFixture f;
    const auto longer = f.User("long.flac");
    const auto shorter = f.User("short.mp3");
    MakeSound(longer, "sine=frequency=440:duration=300", "-ar 48000 -ac 2 -c:a flac");
    MakeSound(shorter, "sine=frequency=440:duration=5", "-c:a libmp3lame");
    f.Add(longer);
    f.Add(shorter);
    ASSERT_TRUE(f.module.WaitForDurations(60000));

    // The abort comes before the event loop turns again, so before the job could have ended.
    f.flow.BurnAudio();
    TFormBurnInProgress* window = TFormBurnInProgress::Current();
    ASSERT_NE(window, nullptr);
    // The window follows the conversion: the source's name, 100 steps per source.
    auto named = [window](const char* name) -> QWidget* {
        for (QWidget* child : window->findChildren<QWidget*>())
            if (child->accessibleName() == QLatin1String(name))
                return child;
        return nullptr;
    };
    auto* file = qobject_cast<QLabel*>(named("Current file"));
    auto* progress = qobject_cast<QProgressBar*>(named("Progress"));
    ASSERT_TRUE(file && progress);
    EXPECT_EQ(file->text(), QStringLiteral("long.flac"));
    EXPECT_EQ(progress->maximum(), 200);
    // Until the first file has been begun, without turning the event loop.
    for (int i = 0; i < 1000 && f.WaveFolderFiles().isEmpty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(f.WaveFolderFiles().isEmpty());
    f.services.dialogs.AnswerMessage(Answer::Yes);
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(f.Logged(f.Text(11, 41))) << f.LogText();
    ASSERT_TRUE(f.WaitForJobEnd());
    EXPECT_FALSE(f.lastSucceeded);
    EXPECT_EQ(f.services.trayStatus, f.Text(10, 12));
    EXPECT_EQ(f.WrittenBlocks(), 0u);
    EXPECT_TRUE(f.WaveFolderFiles().isEmpty()) << f.WaveFolderFiles().join(' ').toStdString();
    EXPECT_FALSE(f.services.CueBurner().Recording());
}

TEST(AudioBurnFlow, AbortDuringWritingRunsTheClosingStepsAndRemovesTheWaveFiles)
{
    AudioFlowFixture f;
    const auto source = f.User("take.ogg");
    MakeSound(source, "sine=frequency=440:duration=120", "-c:a libvorbis");
    f.Add(source);
    ASSERT_TRUE(f.Vdrive()->SetPacing(2000).Ok());

    f.flow.BurnAudio();
    ASSERT_TRUE(WaitUntil([&] { return f.services.CueBurner().WrittenBytes() > 0; }, 60000))
        << f.LogText();
    TFormBurnInProgress* window = TFormBurnInProgress::Current();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(f.WaveFolderFiles().isEmpty());
    f.services.dialogs.AnswerMessage(Answer::Yes);
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(f.Logged(f.Text(11, 55))) << f.LogText();
    ASSERT_TRUE(f.WaitForJobEnd());
    EXPECT_FALSE(f.lastSucceeded);
    EXPECT_TRUE(StartsWithAny(f.services.logPieces, QStringLiteral("Burn audio process done with error")))
        << f.LogText();
    EXPECT_EQ(f.services.trayStatus, f.Text(10, 16));
    EXPECT_TRUE(f.WaveFolderFiles().isEmpty());
    EXPECT_EQ(f.services.Settings().AudioBurnCount, 0);
}

TEST(AudioBurnFlow, SourcesThatVanishedLeaveNothingToRecordAndEndTheJob)
{
    AudioFlowFixture f;
    const auto gone = f.User("gone.wav");
    MakeSound(gone, "sine=frequency=440:duration=5", "-ar 44100 -ac 2 -c:a pcm_s16le");
    f.Add(gone);
    ASSERT_TRUE(f.module.WaitForDurations(60000));
    std::filesystem::remove(gone);

    f.flow.BurnAudio();
    ASSERT_TRUE(f.WaitForJobEnd());
    EXPECT_FALSE(f.lastSucceeded);
    EXPECT_TRUE(f.Logged(f.Text(11, 54))) << f.LogText();
    EXPECT_EQ(TFormBurnInProgress::Current(), nullptr);
    EXPECT_FALSE(f.services.Job().Busy());
    EXPECT_EQ(f.WrittenBlocks(), 0u);
}

// The drive refuses the cue sheet: the recording ends with the recorder's text, once.
TEST(AudioBurnFlow, RefusedCueSheetIsReportedOnceAndTheNextBurnWorks)
{
    AudioFlowFixture f;
    const auto wav = f.User("one.wav");
    MakeSound(wav, "sine=frequency=440:duration=5", "-ar 44100 -ac 2 -c:a pcm_s16le");
    f.Add(wav);
    auto fault = vdrive::ParseFault("refuse:cue-sheet");
    ASSERT_TRUE(fault.Ok());
    ASSERT_TRUE(f.Vdrive()->ArmFault(fault.Value()).Ok());

    f.flow.BurnAudio();
    ASSERT_TRUE(f.WaitForJobEnd());
    EXPECT_FALSE(f.lastSucceeded);
    WaitUntil([] { return false; }, 300); // a late second end event would arrive meanwhile
    EXPECT_EQ(f.jobsEnded, 1);
    int reports = 0;
    for (const QString& line : f.services.logPieces)
        reports += line.startsWith(QStringLiteral("Burn audio process done with error")) ||
                   line == f.Text(11, 46);
    EXPECT_EQ(reports, 1) << f.LogText();
    EXPECT_EQ(f.services.helpLinks.size(), qsizetype(1));
    EXPECT_EQ(ReadFile(wav).size(), std::filesystem::file_size(wav)); // the user's file stays

    ASSERT_TRUE(f.Burn()) << f.LogText();
    EXPECT_EQ(f.Export().tracks.size(), 1u);
}

// A disc-at-once recording that failed halfway and whose flush the drive refused is cut off
// before its lead-out, its session left open. The next burn closes it before it converts
// anything and tells, in the program's words, why the disc cannot be used: the drive's reason
// when it would not close the session, the disc taking nothing more once it did; it never fails
// at its first write.
TEST(AudioBurnFlow, SessionCutOffByAnEarlierRecordingIsClosedAndTold)
{
    AudioFlowFixture f;
    const auto wav = f.User("one.wav");
    MakeSound(wav, "sine=frequency=440:duration=5", "-ar 44100 -ac 2 -c:a pcm_s16le");
    f.Add(wav);
    ASSERT_TRUE(f.module.WaitForDurations(60000));
    // A write fails halfway and the flush that would end the session is refused.
    for (const char* rule : {"block:200", "refuse:sync"}) {
        auto fault = vdrive::ParseFault(rule);
        ASSERT_TRUE(fault.Ok());
        ASSERT_TRUE(f.Vdrive()->ArmFault(fault.Value()).Ok());
    }
    EXPECT_FALSE(f.Burn());
    const auto lastSession = [&] {
        auto state = f.Vdrive()->Snapshot();
        return state.Ok() && state.Value().disc ? state.Value().disc->Summary().lastSessionState
                                                : vdrive::SessionState::Empty;
    };
    ASSERT_EQ(lastSession(), vdrive::SessionState::Incomplete) << f.LogText();

    struct Case
    {
        int refusedCloses;
        QString told;
        vdrive::SessionState after;
    };
    const Case cases[] = {
        {2,
         f.services.Langs().GetLangTextWith(
             11, 194, {{QStringLiteral("<#error>"), QStringLiteral("SESSION FIXATION ERROR")}}),
         vdrive::SessionState::Incomplete},
        {0, f.Text(11, 195), vdrive::SessionState::Complete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusedCloses);
        auto refuseClose = vdrive::ParseFault("refuse:close");
        ASSERT_TRUE(refuseClose.Ok());
        for (int i = 0; i < c.refusedCloses; ++i)
            ASSERT_TRUE(f.Vdrive()->ArmFault(refuseClose.Value()).Ok());
        f.services.logPieces.clear();
        f.flow.BurnAudio();
        ASSERT_TRUE(f.WaitForJobEnd());
        EXPECT_TRUE(f.Logged(c.told)) << f.LogText();
        EXPECT_FALSE(f.LogText().find("WRITER ERROR") != std::string::npos) << f.LogText();
        EXPECT_EQ(TFormBurnInProgress::Current(), nullptr);
        EXPECT_EQ(lastSession(), c.after);
    }
}

// Track-at-once as the settings ask: the catalog number and the files' ISRC tags are written,
// the tags' CD-Text cannot be, and the log says so (and names the tag that is no ISRC); the
// write method is not changed behind the user's back.
TEST(AudioBurnFlow, TrackAtOnceWritesIsrcTagsAndTellsThatCdTextNeedsDiscAtOnce)
{
    AudioFlowFixture f;
    f.services.Settings().AudioWriteMethod = 1;
    f.services.Settings().CDTextCatalog = QStringLiteral("4006381333931");
    const auto first = f.User("first.flac");
    const auto second = f.User("second.flac");
    MakeSound(first, "sine=frequency=440:duration=5",
              "-ar 44100 -ac 2 -sample_fmt s16 -c:a flac -metadata title='First' "
              "-metadata ISRC=DEA123400001");
    MakeSound(second, "sine=frequency=660:duration=5",
              "-ar 44100 -ac 2 -sample_fmt s16 -c:a flac -metadata title='Second' "
              "-metadata ISRC=bad");
    f.Add(first);
    f.Add(second);

    ASSERT_TRUE(f.Burn()) << f.LogText();
    EXPECT_TRUE(f.Logged(f.Text(11, 190))) << f.LogText();
    EXPECT_TRUE(StartsWithAny(f.services.logPieces, QStringLiteral("The ISRC tag \"BAD\" of ")))
        << f.LogText();
    const ExportedCd cd = f.Export();
    ASSERT_EQ(cd.tracks.size(), 2u) << cd.cue;
    EXPECT_NE(cd.cue.find("CATALOG 4006381333931"), std::string::npos) << cd.cue;
    EXPECT_NE(cd.cue.find("ISRC DEA123400001"), std::string::npos) << cd.cue;
    EXPECT_EQ(cd.cue.find("ISRC", cd.cue.find("ISRC DEA123400001") + 4), std::string::npos)
        << cd.cue;
    EXPECT_EQ(cd.cue.find("TITLE \"First\""), std::string::npos) << cd.cue;
    EXPECT_EQ(f.services.Settings().AudioWriteMethod, 1);
}

// Normalisation chosen on the audio settings page: the window's disc holds the samples the
// command line records for the same sources with the same mode, and they are not the decoded
// ones. The user's CD-format WAVE is converted for it, never changed.
TEST(AudioBurnFlow, NormalizationChosenInTheSettingsWindowRecordsWhatTheCommandLineDoes)
{
    AudioFlowFixture f;
    f.services.Settings().PauseBetweenTracksMs = 0;
    const auto quiet = f.User("quiet.flac");
    const auto loud = f.User("loud.wav");
    MakeSound(quiet, "sine=frequency=440:duration=5,volume=0.05", "-ar 44100 -ac 2 -sample_fmt s16 -c:a flac");
    MakeSound(loud, "sine=frequency=880:duration=6,volume=0.5", "-ar 44100 -ac 2 -c:a pcm_s16le");
    const std::string loudWave = ReadFile(loud);

    QPointer<TFormSettings> settingsWindow;
    TFormSettings* window = OpenSettingsWindow(settingsWindow, f.services, TFormSettings::kAudioPage,
                                               {QStringLiteral("QUILLMRE VIRTUAL RECORDER"),
                                                QStringLiteral("sr0")});
    ASSERT_NE(window, nullptr);
    auto* album = window->findChild<QRadioButton*>(QStringLiteral("RadioNormalizeAlbum"));
    ASSERT_NE(album, nullptr);
    EXPECT_TRUE(window->findChild<QRadioButton*>(QStringLiteral("RadioNormalizeOff"))->isChecked());
    EXPECT_EQ(album->accessibleName(), f.Text(11, 182));
    QTest::mouseClick(album, Qt::LeftButton);
    QTest::mouseClick(window->OkButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return settingsWindow.isNull(); }));
    EXPECT_EQ(f.services.Settings().AudioNormalize, kAudioNormalizeAlbum);

    f.Add(quiet);
    f.Add(loud);
    ASSERT_TRUE(f.Burn()) << f.LogText();
    EXPECT_TRUE(f.Logged(f.services.Langs().GetLangTextWith(
        11, 187, {{QStringLiteral("<#value>"), f.Text(11, 182)}})))
        << f.LogText();
    EXPECT_NE(f.LogText().find("loud.wav: converted with a gain of +"), std::string::npos)
        << f.LogText();
    EXPECT_EQ(ReadFile(loud), loudWave);
    EXPECT_TRUE(f.WaveFolderFiles().isEmpty());
    const ExportedCd cd = f.Export();
    ASSERT_EQ(cd.tracks.size(), 2u) << cd.cue;
    EXPECT_FALSE(SamePcm(cd.TrackPcm(1), FfmpegPcm(loud, f.home.Path())));

    // The same sources through the command line, on a virtual recorder of its own.
    const auto other = f.home.Path() / "cli-vdrive";
    const std::string cli = "QUILLMERE_VDRIVE_DIR=" + Quote(other.string()) + " " +
                            std::string(QUILLMERE_BINARY_DIR) + "/cli/quillmere-cli ";
    const auto stem = f.home.Path() / "cli-cd";
    for (const std::string& command :
         {std::string("vdrive insert cd-r"),
          "audio --external-first --aspi-library " + Quote(VirtualRecorderLibrary()) +
              " --pause-ms 0 --normalize album " + Quote(quiet.string()) + " " +
              Quote(loud.string()),
          "vdrive export " + Quote(stem.string())}) {
        const auto run = ShellWithErrors(cli + command);
        ASSERT_EQ(run.status, 0) << command << "\n" << run.output;
    }
    const ExportedCd byCli = ParseExport(stem);
    ASSERT_EQ(byCli.bin.size(), cd.bin.size());
    EXPECT_TRUE(byCli.bin == cd.bin) << "the window's samples differ from the command line's";
}

// A CUE sheet in the compilation is the disc: one FLAC for the album, its tracks, index points,
// ISRC, catalog number and CD-Text as the sheet says, disc-at-once even when the settings ask
// for track-at-once; the user's sheet and sound file stay as they were.
TEST(AudioBurnFlow, CueSheetInTheCompilationRecordsTheDiscItDescribes)
{
    AudioFlowFixture f;
    f.services.Settings().AudioWriteMethod = 1;
    f.services.Settings().PauseBetweenTracksMs = 2000; // the sheet's pauses hold, not this
    const auto album = f.User("album/album.flac");
    MakeSound(album, "sine=frequency=440:duration=15", "-ar 44100 -ac 2 -sample_fmt s16 -c:a flac");
    const std::string sheetText = "CATALOG 4006381333931\n"
                                  "PERFORMER \"Sheet Band\"\nTITLE \"Sheet Album\"\n"
                                  "FILE \"album.flac\" WAVE\n"
                                  "  TRACK 01 AUDIO\n    TITLE \"Opening\"\n    INDEX 01 00:00:00\n"
                                  "  TRACK 02 AUDIO\n    TITLE \"Middle\"\n    ISRC DEA123456789\n"
                                  "    INDEX 00 00:04:00\n    INDEX 01 00:05:00\n"
                                  "  TRACK 03 AUDIO\n    TITLE \"Closing\"\n    FLAGS PRE\n"
                                  "    INDEX 01 00:10:00\n    INDEX 02 00:12:30\n";
    const auto sheet = f.User("album/album.cue");
    WriteFile(sheet, sheetText);
    f.Add(sheet);

    ASSERT_TRUE(f.Burn()) << f.LogText();
    EXPECT_EQ(ReadFile(sheet), sheetText);
    EXPECT_TRUE(std::filesystem::exists(album));
    EXPECT_TRUE(f.WaveFolderFiles().isEmpty());
    const ExportedCd cd = f.Export();
    ASSERT_EQ(cd.tracks.size(), 3u) << cd.cue;
    EXPECT_EQ(cd.tracks[1].index1 - cd.tracks[1].index0, 75) << cd.cue;
    EXPECT_EQ(cd.tracks[1].index1 - cd.tracks[0].index1, 5 * 75) << cd.cue;
    EXPECT_EQ(cd.tracks[2].index1 - cd.tracks[0].index1, 10 * 75) << cd.cue;
    EXPECT_EQ(cd.tracks[2].index0, -1) << cd.cue;
    for (const char* text : {"CATALOG 4006381333931", "TITLE \"Sheet Album\"", "PERFORMER \"Sheet Band\"",
                             "TITLE \"Opening\"", "TITLE \"Middle\"", "TITLE \"Closing\"",
                             "ISRC DEA123456789", "FLAGS PRE", "INDEX 02"})
        EXPECT_NE(cd.cue.find(text), std::string::npos) << text << "\n" << cd.cue;
    // The whole album plays on the disc without a changed sample.
    EXPECT_TRUE(SamePcm(cd.bin.substr(size_t(cd.tracks[0].index1) * 2352),
                        FfmpegPcm(album, f.home.Path())));

    const auto info = ShellWithErrors("cd-info --no-device-info --no-cddb --cue-file " +
                                      Quote((f.home.Path() / "cd.cue").string()));
    EXPECT_TRUE(std::regex_search(info.output, std::regex(R"(\n\s*3: [0-9:]+\s+\d+\s+audio)")))
        << info.output;
    EXPECT_NE(info.output.find("Media Catalog Number (MCN): 4006381333931"), std::string::npos)
        << info.output;
    EXPECT_TRUE(std::regex_search(info.output, std::regex(R"(\n\s*3: [0-9:]+\s+\d+\s+audio.*yes\n)")))
        << info.output; // pre-emphasis
}

// A ripper's sheet in the "gaps appended" style, FLAC files named as WAVE: track 2's pause is
// the end of the first file, and the disc plays the two files back to back.
TEST(AudioBurnFlow, CueSheetWithPausesAtTheEndOfTheFileBeforeRecordsTheFilesBackToBack)
{
    AudioFlowFixture f;
    const auto first = f.User("rip/01.flac");
    const auto second = f.User("rip/02.flac");
    MakeSound(first, "sine=frequency=440:duration=6.01", "-ar 44100 -ac 2 -sample_fmt s16 -c:a flac");
    MakeSound(second, "sine=frequency=660:duration=5", "-ar 44100 -ac 2 -sample_fmt s16 -c:a flac");
    const auto sheet = f.User("rip/rip.cue");
    WriteFile(sheet, "FILE \"01.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                     "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 00 00:04:00\n"
                     "FILE \"02.flac\" WAVE\n    INDEX 01 00:00:00\n");
    f.Add(sheet);

    ASSERT_TRUE(f.Burn()) << f.LogText();
    const ExportedCd cd = f.Export();
    ASSERT_EQ(cd.tracks.size(), 2u) << cd.cue;
    EXPECT_EQ(cd.tracks[1].index0, 4 * 75) << cd.cue;
    EXPECT_EQ(cd.tracks[1].index1, 451) << cd.cue; // 6.01 s: the nearest frame edge
    EXPECT_NE(cd.cue.find("TITLE \"Two\""), std::string::npos) << cd.cue;
    EXPECT_TRUE(SamePcm(cd.bin, FfmpegPcm(first, f.home.Path()) + FfmpegPcm(second, f.home.Path())));
}

// What the window cannot record as the sheet says is refused before anything is converted.
TEST(AudioBurnFlow, CueSheetsThatCannotBeTheDiscAreRefused)
{
    struct Case
    {
        const char* name;
        std::string sheet;
        bool withOtherFile;
        std::pair<int, int> text; // -1 key: the parser's error inside 11/42
    };
    const std::string audioSheet = "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    const Case cases[] = {
        {"beside another file", audioSheet, true, {11, 176}},
        {"data track", "FILE \"a.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n", false,
         {11, 177}},
        {"broken sheet", "FILE \"a.wav\" WAVE\n  INDEX 01 00:00:00\n", false, {11, -1}},
    };
    AudioFlowFixture f;
    const auto wav = f.User("a.wav");
    MakeSound(wav, "sine=frequency=440:duration=5", "-ar 44100 -ac 2 -c:a pcm_s16le");
    WriteFile(f.User("a.bin"), std::string(2352 * 300, '\0'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.services.compilation.nodes.clear();
        f.services.logPieces.clear();
        WriteFile(f.User("a.cue"), c.sheet);
        f.Add(f.User("a.cue"));
        if (c.withOtherFile)
            f.Add(wav);
        ASSERT_TRUE(f.module.WaitForDurations(60000));
        f.flow.BurnAudio();
        EXPECT_FALSE(f.services.Job().Busy());
        const QString expected = c.text.second >= 0 ? f.Text(c.text.first, c.text.second)
                                                    : QStringLiteral("Error ( ");
        ASSERT_FALSE(f.services.logPieces.isEmpty());
        EXPECT_TRUE(f.services.logPieces.back().startsWith(expected.left(expected.indexOf('<'))))
            << f.LogText();
        ASSERT_FALSE(f.services.dialogs.AskedSoFar().empty());
        EXPECT_EQ(f.services.dialogs.AskedSoFar().back().text, f.services.logPieces.back());
        EXPECT_EQ(f.WrittenBlocks(), 0u);
        EXPECT_EQ(ReadFile(f.User("a.cue")), c.sheet);
    }
}
