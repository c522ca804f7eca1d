#pragma once
// A data-burn flow on the virtual recorder in this process: the main window's services faked
// around the real recorder, the drive side kept to what the flow asks of it, a compilation built
// node by node, and the disc read back the way a user's computer would (xorriso, isoinfo).

#include "FakeMainWindowServices.h"
#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "JobState.h"
#include "core/Languages.h"
#include "flows/DataBurnFlow.h"
#include "flows/DriveController.h"
#include "windows/DriveComboBox.h"
#include "flows/MainJobDrive.h"
#include "recorder/VrexBurnerPro.h"
#include "vdrive/VirtualRecorder.h"
#include "windows/BurnInProgress.h"

#include <QComboBox>
#include <QFile>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace quillmere::test {

// Content as a failure message can show it.
inline std::string Short(const std::string& bytes)
{
    if (bytes.size() <= 64)
        return bytes;
    return std::to_string(bytes.size()) + " bytes, hash " +
           std::to_string(std::hash<std::string>{}(bytes));
}

class BurnFixture
{
public:
    explicit BurnFixture(std::optional<vdrive::MediumKind> medium = vdrive::MediumKind::DvdPlusR)
        : home(medium), services(home.Home()),
          drive(services,
                [this] {
                    return QString::fromStdString(services.VrexBurner().GetDriveDescription(0));
                }),
          flow(services, drive)
    {
        EXPECT_TRUE(services.OpenRecorders());
        services.drives = &drives;
        Vdrive()->SetProgressPolls(0);
        SettingsRecord& settings = services.Settings();
        settings.CloseDisc = false;
        settings.DataISO9660v1999 = false;
        settings.VolumeName = QStringLiteral("TEST <#increment>");
        // The questions are answered Yes unless a test scripts them.
        for (ConfirmationTriple& triple : settings.Confirmations)
            triple = {true, true, true};
        QObject::connect(&flow, &DataBurnFlow::jobEnded, [this](bool succeeded) {
            ++jobsEnded;
            lastSucceeded = succeeded;
        });
    }
    ~BurnFixture() { TFormBurnInProgress::CloseProgressWindow(); }

    std::unique_ptr<vdrive::VirtualRecorder> Vdrive()
    {
        auto recorder = vdrive::VirtualRecorder::Open(home.VdriveFolder().string());
        EXPECT_TRUE(recorder.Ok());
        return recorder.Ok() ? std::move(recorder.Value()) : nullptr;
    }
    std::optional<vdrive::Disc> Disc()
    {
        auto state = Vdrive()->Snapshot();
        return state.Ok() ? state.Value().disc : std::nullopt;
    }
    // Blocks recorded on the disc, over all tracks.
    uint64_t WrittenBlocks()
    {
        uint64_t blocks = 0;
        if (const auto disc = Disc())
            for (const auto& track : disc->Tracks())
                blocks += track.written;
        return blocks;
    }
    bool TrayOpen() { return Vdrive()->Snapshot().Value().settings.trayOpen; }

    // A source file or folder under the user folder; returns its path.
    std::filesystem::path Source(const std::string& relative, const std::string& content)
    {
        const auto path = home.UserFolder() / relative;
        WriteFile(path, content);
        return path;
    }
    // A node of the compilation: depth 0 at the top; folders before their children.
    void AddFile(const std::filesystem::path& path, int depth, const QString& name = {})
    {
        ListCompilation::Node node;
        node.data.Path = QFile::decodeName(path.c_str());
        node.data.Name = name.isEmpty() ? QFile::decodeName(path.filename().c_str()) : name;
        node.data.Size = int64_t(std::filesystem::file_size(path));
        node.depth = depth;
        services.compilation.nodes.push_back(node);
    }
    void AddFolder(const QString& name, int depth, const QString& diskPath = {})
    {
        ListCompilation::Node node;
        node.data.Name = name;
        node.data.Path = diskPath;
        node.data.IsFolder = true;
        node.depth = depth;
        services.compilation.nodes.push_back(node);
    }

    // Waits for the end of the running job (with a deadline).
    bool WaitForJobEnd(int milliseconds = 120000)
    {
        return WaitUntil([this] { return !services.Job().Busy(); }, milliseconds);
    }
    bool Burn()
    {
        const int before = jobsEnded;
        flow.BurnData();
        return WaitForJobEnd() && jobsEnded == before + 1 && lastSucceeded;
    }
    // The log so far, for failure messages.
    std::string LogText() const { return services.logPieces.join(QLatin1Char('\n')).toStdString(); }
    bool Logged(const QString& text) const { return services.logPieces.contains(text); }
    int LogIndex(const QString& text) const { return int(services.logPieces.indexOf(text)); }
    QString Text(int section, int key) { return services.Langs().GetLangText(section, key); }

    // The disc as an image file, and where its last session starts.
    std::filesystem::path Export(const std::string& name = "disc.iso")
    {
        const auto path = home.Path() / name;
        std::filesystem::remove(path);
        EXPECT_TRUE(Vdrive()->Export(path.string()).Ok());
        return path;
    }
    uint32_t LastSessionStart()
    {
        uint32_t start = 0;
        const auto disc = Disc();
        if (!disc)
            return 0;
        for (const auto& track : disc->Tracks())
            if (track.written > 0)
                start = uint32_t(track.start);
        return start;
    }
    // Every file of the disc's last session by path ("/a/b.txt") with a short form of its
    // content (the bytes themselves up to 64, else the size and a hash), as xorriso extracts it.
    std::map<std::string, std::string> ReadBack(const std::filesystem::path& iso, uint32_t start)
    {
        const auto out = home.Path() / ("extracted-" + iso.stem().string());
        std::filesystem::remove_all(out);
        const auto result = ShellWithErrors("xorriso -load sbsector " + std::to_string(start) +
                                " -osirrox on -indev " + Quote(iso.string()) + " -extract / " +
                                Quote(out.string()));
        EXPECT_EQ(result.status, 0) << result.output;
        std::map<std::string, std::string> files;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(out, error);
             it != std::filesystem::recursive_directory_iterator(); ++it)
            if (it->is_regular_file())
                files["/" + std::filesystem::relative(it->path(), out).string()] =
                    Short(ReadFile(it->path()));
        return files;
    }
    // One file as isoinfo reads it through the Joliet tree of the session at `start`.
    std::string IsoinfoRead(const std::filesystem::path& iso, uint32_t start,
                            const std::string& path)
    {
        return Shell("isoinfo -J -T " + std::to_string(start) + " -i " + Quote(iso.string()) +
                     " -x " + Quote(path))
            .output;
    }

    GuiTestHome home;
    FakeMainWindowServices services;
    // The main window's drive controller pushes the settings into the recorder before a job.
    QComboBox driveBox;
    TDriveComboBox speedBox;
    TDriveController drives{services, driveBox, speedBox};
    TMainJobDrive drive;
    DataBurnFlow flow;
    int jobsEnded = 0;
    bool lastSucceeded = false;
};

} // namespace quillmere::test
