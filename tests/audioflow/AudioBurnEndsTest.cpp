// The ways an audio CD job ends before or after its recording: a compilation longer than the
// CD, no room anywhere for the converted files, and the shut-down that follows a finished CD
// (logind is a stand-in on a private bus).

#include "AudioFlowFixture.h"
#include "PowerOff.h"
#include "core/ConfigTable.h"
#include "PrivateLogindBus.h"
#include "windows/ShutDown.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <fcntl.h>
#include <unistd.h>

using namespace quillmere;
using namespace quillmere::test;

namespace {

void Put16(std::string& out, uint16_t value)
{
    out.push_back(char(value & 0xff));
    out.push_back(char(value >> 8));
}

void Put32(std::string& out, uint32_t value)
{
    Put16(out, uint16_t(value & 0xffff));
    Put16(out, uint16_t(value >> 16));
}

// A CD-format WAVE of silence; the samples are a hole in the file, so that an hour costs no
// disk space.
void SilentWave(const std::filesystem::path& path, int64_t seconds)
{
    const uint32_t data = uint32_t(seconds * 176400);
    std::string header = "RIFF";
    Put32(header, 36 + data);
    header += "WAVEfmt ";
    Put32(header, 16);
    Put16(header, 1);      // PCM
    Put16(header, 2);      // channels
    Put32(header, 44100);  // frames a second
    Put32(header, 176400); // bytes a second
    Put16(header, 4);      // bytes a frame
    Put16(header, 16);     // bits a sample
    header += "data";
    Put32(header, data);
    WriteFile(path, header);
    ASSERT_EQ(::truncate(path.c_str(), off_t(header.size()) + off_t(data)), 0);
}

QCheckBox* CheckBoxNamed(QWidget* window, const QString& accessibleName)
{
    for (QCheckBox* box : window->findChildren<QCheckBox*>())
        if (box->accessibleName() == accessibleName)
            return box;
    return nullptr;
}

// Points an environment variable elsewhere for the length of a scope.
class EnvironmentChange
{
public:
    EnvironmentChange(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvironmentChange()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

// 82 minutes onto an 80-minute CD-R: the question with both lengths; No ejects the disc and
// records and converts nothing.
TEST(AudioBurnEnds, MoreThanTheCdHoldsAsksAndNoEjectsWithNothingRecorded)
{
    AudioFlowFixture f;
    SilentWave(f.User("first half.wav"), 41 * 60);
    SilentWave(f.User("second half.wav"), 41 * 60);
    f.Add(f.User("first half.wav"));
    f.Add(f.User("second half.wav"));
    f.services.dialogs.AnswerMessage(Answer::No);

    f.flow.BurnAudio();
    ASSERT_TRUE(f.WaitForJobEnd());
    EXPECT_EQ(f.jobsEnded, 1);
    EXPECT_FALSE(f.lastSucceeded);
    const QString noRoom = f.Text(11, 34);
    bool asked = false;
    for (const auto& question : f.services.dialogs.AskedSoFar())
        asked = asked || (question.kind == "message" && question.text.startsWith(noRoom) &&
                          question.text.contains(QStringLiteral("Audio files duration 82 minutes")) &&
                          question.text.contains(QStringLiteral("Free on this medium 79 minutes")));
    EXPECT_TRUE(asked) << f.LogText();
    EXPECT_TRUE(f.Logged(noRoom));
    EXPECT_FALSE(f.Logged(f.Text(11, 76))) << "overburning was not agreed to";
    EXPECT_FALSE(f.Logged(f.Text(11, 99))) << "nothing is converted after a No";
    EXPECT_TRUE(f.Vdrive()->Snapshot().Value().settings.trayOpen);
    EXPECT_EQ(f.WrittenBlocks(), 0u);
    EXPECT_TRUE(f.WaveFolderFiles().isEmpty());
    EXPECT_FALSE(f.services.Job().Busy());
    EXPECT_EQ(TFormBurnInProgress::Current(), nullptr);
}

// No candidate folder can take the converted files (each lies under a regular file, which no
// one can create folders in): the user is told, with the help link, and no job starts.
TEST(AudioBurnEnds, NoRoomForTheConvertedFilesIsToldAndNothingStarts)
{
    AudioFlowFixture f;
    const auto song = f.User("song.mp3");
    MakeSound(song, "sine=frequency=440:duration=3", "-c:a libmp3lame");
    f.Add(song);
    const auto blocker = f.home.Path() / "not a folder";
    WriteFile(blocker, "a file");
    const QByteArray blocked = QFile::encodeName(QFile::decodeName(blocker.c_str()));
    f.services.Settings().WavTempFolder = QFile::decodeName((blocker / "wav").c_str());
    // The program's own wave folder, still empty, becomes a file too.
    const auto programWaves = f.services.Folders().wavFolder;
    std::filesystem::remove_all(programWaves);
    WriteFile(programWaves, "a file");
    const EnvironmentChange cache("XDG_CACHE_HOME", blocked);
    const EnvironmentChange temporary("TMPDIR", blocked);
    const QString settingBefore = f.services.Settings().WavTempFolder;

    f.flow.BurnAudio();
    EXPECT_EQ(f.jobsEnded, 0);
    EXPECT_FALSE(f.services.Job().Busy());
    const QString text = f.Text(11, 37);
    EXPECT_TRUE(f.Logged(text)) << f.LogText();
    ASSERT_FALSE(f.services.dialogs.AskedSoFar().empty());
    EXPECT_EQ(f.services.dialogs.AskedSoFar().back().text, text);
    EXPECT_EQ(f.services.helpLinks, QStringList{QStringLiteral("insufficenttemporarywavspace")});
    EXPECT_EQ(f.services.Settings().WavTempFolder, settingBefore);
    EXPECT_EQ(TFormBurnInProgress::Current(), nullptr);
    EXPECT_EQ(f.WrittenBlocks(), 0u);
}

// "Shut down when finished" ticked in the progress window: after the CD the countdown opens and
// its Shutdown now switches the computer off through logind, the configuration saved first.
TEST(AudioBurnEnds, AFinishedCdWithShutDownTickedPowersOffThroughLogind)
{
    if (!PrivateBus::Get().Ready())
        GTEST_SKIP() << "no private D-Bus daemon could be started";
    PrivateBus::Get().Logind().calls = 0;
    PrivateBus::Get().Logind().refuse = false;
    AudioFlowFixture f;
    LogindPowerOff powerOff;
    f.flow.SetPowerOff(&powerOff);
    const auto wav = f.User("cd.wav");
    MakeSound(wav, "sine=frequency=440:duration=4", "-ar 44100 -ac 2 -c:a pcm_s16le");
    f.Add(wav);
    f.services.Settings().AudioBurnCount = 41;
    std::filesystem::remove(f.services.Folders().configFile);

    f.flow.BurnAudio();
    TFormBurnInProgress* window = TFormBurnInProgress::Current();
    ASSERT_NE(window, nullptr) << f.LogText();
    QCheckBox* shutDown = CheckBoxNamed(window, QStringLiteral("Shutdown computer when finished"));
    ASSERT_NE(shutDown, nullptr);
    shutDown->click();
    ASSERT_TRUE(f.WaitForJobEnd());
    ASSERT_TRUE(f.lastSucceeded) << f.LogText();
    EXPECT_TRUE(f.Logged(f.Text(11, 57)));

    TFormShutDown* countdown = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<TFormShutDown*>(widget); found && found->isVisible())
                countdown = found;
        return countdown != nullptr;
    }, 5000));
    EXPECT_EQ(PrivateBus::Get().Logind().calls, 0) << "nothing before the countdown ends";
    for (QPushButton* button : countdown->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Shutdown now"))
            button->click();
    EXPECT_EQ(PrivateBus::Get().Logind().calls, 1);
    EXPECT_FALSE(f.services.MainWidget()->isVisible());
    // The configuration, with the counters of this CD, was saved before the power went.
    ConfigTable saved;
    ASSERT_TRUE(saved.LoadConfig(f.services.Folders().configFile).Ok());
    EXPECT_EQ(saved.ReadIntSetting(QStringLiteral("0.6"), 0), 42);
}
