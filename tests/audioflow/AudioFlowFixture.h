#pragma once
// Burn audio on the virtual recorder in this process: the main window's services faked around
// the real recorders and the real audio module, sources made with ffmpeg, and the disc read
// back as a user's computer would (the exported BIN/CUE, cd-info, ffmpeg's own decode).

#include "BurnFixture.h"
#include "audio/AudioModule.h"
#include "flows/AudioBurnFlow.h"
#include "flows/MainJobDrive.h"
#include "vdrive/FaultPlan.h"

#include <QDir>
#include <regex>
#include <sstream>

namespace quillmere::test {

// Runs ffmpeg quietly; the output file is made from a lavfi source description.
inline void MakeSound(const std::filesystem::path& out, const std::string& source,
                      const std::string& options)
{
    std::filesystem::create_directories(out.parent_path());
    const auto result = ShellWithErrors("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i " +
                                        Quote(source) + " " + options + " " + Quote(out.string()));
    ASSERT_EQ(result.status, 0) << result.output;
}

// The PCM ffmpeg itself decodes from a file, as CD audio (44.1 kHz, 16 bits, stereo). A mono
// source goes to both channels at full level, as the converter puts it.
inline std::string FfmpegPcm(const std::filesystem::path& source, const std::filesystem::path& scratch,
                             bool mono = false)
{
    const auto out = scratch / (source.filename().string() + ".pcm");
    const auto result = ShellWithErrors("ffmpeg -nostdin -hide_banner -loglevel error -y -i " +
                                        Quote(source.string()) +
                                        (mono ? " -af 'pan=stereo|c0=c0|c1=c0'" : "") + " -f s16le -acodec pcm_s16le -ar 44100 -ac 2 " + Quote(out.string()));
    EXPECT_EQ(result.status, 0) << result.output;
    return ReadFile(out);
}

struct CueTrack
{
    int number = 0;
    int64_t index0 = -1; // frames from the start of the BIN, -1 when there is no pregap index
    int64_t index1 = 0;
};

struct ExportedCd
{
    std::string cue;
    std::string bin;
    std::vector<CueTrack> tracks;
    // The bytes of one track: from its INDEX 01 to the next track's first index.
    std::string TrackPcm(size_t i) const
    {
        const int64_t begin = tracks[i].index1 * 2352;
        int64_t end = int64_t(bin.size());
        if (i + 1 < tracks.size())
            end = (tracks[i + 1].index0 >= 0 ? tracks[i + 1].index0 : tracks[i + 1].index1) * 2352;
        return bin.substr(size_t(begin), size_t(end - begin));
    }
};

inline int64_t Frames(const std::string& msf)
{
    int m = 0, s = 0, f = 0;
    std::sscanf(msf.c_str(), "%d:%d:%d", &m, &s, &f);
    return (int64_t(m) * 60 + s) * 75 + f;
}

inline ExportedCd ParseExport(const std::filesystem::path& stem)
{
    ExportedCd cd;
    cd.cue = ReadFile(stem.string() + ".cue");
    cd.bin = ReadFile(stem.string() + ".bin");
    std::istringstream lines(cd.cue);
    std::string line;
    const std::regex track(R"(^\s*TRACK\s+(\d+)\s+AUDIO)");
    const std::regex index(R"(^\s*INDEX\s+(\d+)\s+(\d+:\d+:\d+))");
    std::smatch match;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, match, track)) {
            cd.tracks.push_back({std::stoi(match[1]), -1, 0});
        } else if (std::regex_search(line, match, index) && !cd.tracks.empty()) {
            const int64_t at = Frames(match[2]);
            if (std::stoi(match[1]) == 0)
                cd.tracks.back().index0 = at;
            else if (std::stoi(match[1]) == 1)
                cd.tracks.back().index1 = at;
        }
    }
    return cd;
}

// The recorded track holds the decoded samples, then silence up to the end of its last sector.
inline ::testing::AssertionResult SamePcm(const std::string& recorded, const std::string& expected)
{
    if (recorded.size() < expected.size())
        return ::testing::AssertionFailure()
               << "track has " << recorded.size() << " bytes, the source decodes to " << expected.size();
    if (recorded.compare(0, expected.size(), expected) != 0) {
        size_t at = 0;
        while (at < expected.size() && recorded[at] == expected[at])
            ++at;
        return ::testing::AssertionFailure() << "samples differ from byte " << at << " of "
                                             << expected.size();
    }
    if (recorded.find_first_not_of('\0', expected.size()) != std::string::npos)
        return ::testing::AssertionFailure() << "the tail after the samples is not silence";
    if (recorded.size() - expected.size() >= 2352 * 2)
        return ::testing::AssertionFailure() << "track is " << recorded.size() - expected.size()
                                             << " bytes longer than its source";
    return ::testing::AssertionSuccess();
}

class AudioFlowFixture
{
public:
    AudioFlowFixture()
        : home(vdrive::MediumKind::CdR), services(home.Home()),
          drive(services,
                [this] { return QString::fromStdString(services.VrexBurner().GetDriveDescription(0)); }),
          module(services.EventSink()), flow(services, drive, module), dataFlow(services, drive)
    {
        EXPECT_TRUE(services.OpenRecorders());
        // The audio recorder on the same drive, as the drive selection does.
        audio::TCueBurner& cue = services.CueBurner();
        EXPECT_FALSE(cue.DeviceList().empty());
        if (!cue.DeviceList().empty())
            cue.SelectDevice(cue.DeviceList().front());
        Vdrive()->SetProgressPolls(0);
        SettingsRecord& settings = services.Settings();
        settings.CloseDisc = false;
        settings.VolumeName.clear();
        settings.WavTempFolder = QFile::decodeName((home.Path() / "wav").c_str()) + u'/';
        for (ConfirmationTriple& triple : settings.Confirmations)
            triple = {true, true, true};
        QObject::connect(&flow, &AudioBurnFlow::jobEnded, [this](bool succeeded) {
            ++jobsEnded;
            lastSucceeded = succeeded;
        });
        QObject::connect(&dataFlow, &DataBurnFlow::jobEnded, [this](bool succeeded) {
            ++jobsEnded;
            lastSucceeded = succeeded;
        });
    }
    ~AudioFlowFixture() { TFormBurnInProgress::CloseProgressWindow(); }

    std::unique_ptr<vdrive::VirtualRecorder> Vdrive()
    {
        auto recorder = vdrive::VirtualRecorder::Open(home.VdriveFolder().string());
        EXPECT_TRUE(recorder.Ok());
        return recorder.Ok() ? std::move(recorder.Value()) : nullptr;
    }
    uint64_t WrittenBlocks()
    {
        uint64_t blocks = 0;
        auto state = Vdrive()->Snapshot();
        if (state.Ok() && state.Value().disc)
            for (const auto& track : state.Value().disc->Tracks())
                blocks += track.written;
        return blocks;
    }

    std::filesystem::path User(const std::string& relative) const { return home.UserFolder() / relative; }

    // A file node at the top of the compilation; its duration comes from the audio module as
    // the compilation view gets it.
    void Add(const std::filesystem::path& path)
    {
        ListCompilation::Node node;
        node.data.Path = QFile::decodeName(path.c_str());
        node.data.Name = QFile::decodeName(path.filename().c_str());
        node.data.Size = int64_t(std::filesystem::file_size(path));
        const size_t slot = services.compilation.nodes.size();
        services.compilation.nodes.push_back(node);
        module.RequestDuration(node.data.Path, &services.Signals(), [this, slot](double seconds) {
            QueueNodeData& data = services.compilation.nodes[slot].data;
            data.Duration = seconds;
            data.IsAudio = seconds > -1;
        });
    }

    bool WaitForJobEnd(int milliseconds = 180000)
    {
        return WaitUntil([this] { return !services.Job().Busy(); }, milliseconds);
    }
    bool Burn()
    {
        const int before = jobsEnded;
        flow.BurnAudio();
        return WaitForJobEnd() && jobsEnded == before + 1 && lastSucceeded;
    }

    ExportedCd Export()
    {
        const auto stem = home.Path() / "cd";
        EXPECT_TRUE(Vdrive()->Export(stem.string()).Ok());
        return ParseExport(stem);
    }
    // What the converter left in the wave folder.
    QStringList WaveFolderFiles()
    {
        return QDir(services.Settings().WavTempFolder).entryList(QDir::Files);
    }

    std::string LogText() const { return services.logPieces.join(QLatin1Char('\n')).toStdString(); }
    bool Logged(const QString& text) const { return services.logPieces.contains(text); }
    QString Text(int section, int key) { return services.Langs().GetLangText(section, key); }

    GuiTestHome home;
    FakeMainWindowServices services;
    TMainJobDrive drive;
    AudioModule module;
    AudioBurnFlow flow;
    DataBurnFlow dataFlow;
    int jobsEnded = 0;
    bool lastSucceeded = false;
};

} // namespace quillmere::test
