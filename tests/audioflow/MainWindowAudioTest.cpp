// Burn audio through the real main window's action: a folder of music added to the compilation
// view becomes an audio CD on the virtual recorder.

#include "AudioFlowFixture.h"
#include "MainActions.h"
#include "MainWindowFixture.h"
#include "windows/MainWindow.h"

#include <QAction>

using namespace quillmere;
using namespace quillmere::test;

TEST(MainWindowAudio, BurnAudioActionRecordsTheMusicOfAnAddedFolder)
{
    MainWindowFixture app(vdrive::MediumKind::CdR);
    TFormMasterKVX& main = app.Start();
    const auto folder = app.home.UserFolder() / "album";
    MakeSound(folder / "01 first.mp3", "sine=frequency=440:duration=5", "-c:a libmp3lame");
    MakeSound(folder / "02 second.flac", "sine=frequency=660:duration=5", "-ar 44100 -c:a flac");
    WriteFile(folder / "cover.txt", "not music");
    main.Compilation().AddPaths({QFile::decodeName(folder.c_str())});
    QAction* burnAudio = main.Actions().Get(ActionId::BurnAudio);
    ASSERT_TRUE(WaitUntil([&] { main.RefreshActionStates(false); return burnAudio->isEnabled(); }));
    app.dialogs.AnswerEveryQuestion(Answer::Yes);

    burnAudio->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !main.Job().Busy(); }, 120000));
    EXPECT_TRUE(app.LogText().contains(app.Text(11, 57))) << app.LogText().toStdString();
    EXPECT_EQ(main.Settings().AudioBurnCount, 1);

    auto recorder = vdrive::VirtualRecorder::Open(app.home.VdriveFolder().string());
    ASSERT_TRUE(recorder.Ok());
    const auto stem = app.home.Path() / "album";
    ASSERT_TRUE(recorder.Value()->Export(stem.string()).Ok());
    const ExportedCd cd = ParseExport(stem);
    ASSERT_EQ(cd.tracks.size(), 2u) << cd.cue;
    EXPECT_TRUE(SamePcm(cd.TrackPcm(0), FfmpegPcm(folder / "01 first.mp3", app.home.Path(), true)));
    EXPECT_TRUE(SamePcm(cd.TrackPcm(1), FfmpegPcm(folder / "02 second.flac", app.home.Path(), true)));
}
