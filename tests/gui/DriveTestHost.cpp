#include "DriveTestHost.h"

#include "drive/AspiInterface.h"
#include "drive/RequestBlock.h"
#include "vdrive/VirtualRecorder.h"

#include <fstream>
#include <gtest/gtest.h>

namespace quillmere::test {

void CommandRecord::Note(const void* requestBlock)
{
    const auto* block = static_cast<const SRB_ExecSCSICmd*>(requestBlock);
    if (block->SRB_Cmd != drive::kSrbCommandExecute)
        return;
    std::lock_guard lock(m_mutex);
    m_commands.emplace_back(std::this_thread::get_id(), block->CDBByte[0]);
}

std::vector<uint8_t> CommandRecord::From(std::thread::id thread) const
{
    std::lock_guard lock(m_mutex);
    std::vector<uint8_t> codes;
    for (const auto& [sender, code] : m_commands)
        if (sender == thread)
            codes.push_back(code);
    return codes;
}

void CommandRecord::Clear()
{
    std::lock_guard lock(m_mutex);
    m_commands.clear();
}

namespace {

// The virtual recorder opened in this process, every command noted on its way in.
drive::AspiInterface RecordingLayer(const std::filesystem::path& folder,
                                    std::shared_ptr<CommandRecord> record)
{
    auto opened = vdrive::VirtualRecorder::Open(folder.string());
    EXPECT_TRUE(opened.Ok()) << opened.GetError().message;
    if (!opened)
        return {};
    std::shared_ptr<vdrive::VirtualRecorder> recorder = std::move(opened.Value());
    drive::AspiInterface layer = drive::MakeAspiInterface(
        "in-process virtual recorder", [recorder] { return recorder->SupportInfo(); },
        [recorder, record](void* block) {
            record->Note(block);
            return recorder->SendCommand(block);
        });
    layer.owner = recorder;
    return layer;
}

// The system's pass-through, and the in-process recorder as the default library.
drive::DriveBackends RecordingBackends(const drive::AspiInterface& layer)
{
    drive::DriveBackends backends = drive::DriveBackends::System();
    backends.openAspi = [layer](const std::string& path) -> Result<drive::AspiInterface> {
        if (path != drive::DefaultAspiLibraryPath())
            return drive::OpenAspiLibrary(path);
        return layer;
    };
    return backends;
}

} // namespace

DriveTestHost::DriveTestHost(std::optional<vdrive::MediumKind> medium) : home(medium)
{
    // Long operations (blank, close, synchronise) end at once.
    auto recorder = vdrive::VirtualRecorder::Open(home.VdriveFolder().string());
    EXPECT_TRUE(recorder.Ok());
    if (recorder.Ok())
        EXPECT_TRUE(recorder.Value()->SetProgressPolls(0).Ok());
    recorderLayer = RecordingLayer(home.VdriveFolder(), commands);
    services = std::make_unique<FakeMainWindowServices>(home.Home(), RecordingBackends(recorderLayer));
    drives = std::make_unique<TDriveController>(*services, driveBox, speedBox);
    drives->SetAudioLayerOpener([this](audio::TCueBurner& cue, bool) {
        cue.AttachAspi(recorderLayer, false);
        return cue.ASPIInitialized();
    });
    erase = std::make_unique<TEraseFlow>(*services, *drives);
}

DriveTestHost::~DriveTestHost()
{
    erase.reset();
    drives.reset();
    services.reset();
}

void DriveTestHost::SetUp()
{
    drives->SetUpDataRecorder();
    auto& timing = services->VrexBurner().Timing();
    timing.longOperationPoll = std::chrono::milliseconds(20);
    timing.busyRetry = std::chrono::milliseconds(5);
    timing.resetRetry = std::chrono::milliseconds(5);
    timing.writeRetry = std::chrono::milliseconds(5);
    drives->ApplyDataSettings();
    drives->SetUpAudioRecorder();
    drives->ApplyAudioSettings();
}

CommandResult DriveTestHost::Cli(const std::string& arguments) const
{
    return ShellWithErrors("QUILLMERE_VDRIVE_DIR=" + Quote(home.VdriveFolder().string()) + " " +
                           std::string(QUILLMERE_BINARY_DIR) + "/cli/quillmere-cli " + arguments);
}

void DriveTestHost::BurnSessionWithCli(const std::string& name)
{
    const auto file = home.UserFolder() / name;
    std::ofstream(file) << "contents of " << name << "\n";
    const CommandResult burnt = Cli("burn " + Quote(file.string()));
    ASSERT_EQ(burnt.status, 0) << burnt.output;
}

QStringList DriveTestHost::SpeedEntries() const
{
    QStringList entries;
    for (int i = 0; i < speedBox.count(); ++i)
        entries << speedBox.itemText(i);
    return entries;
}

} // namespace quillmere::test
