#pragma once
// The recorder side of the main window on the in-process virtual recorder: the drive and speed
// boxes, the drive controller and the erase flow over the fake main-window services, with the
// data recorder's commands noted at the recorder library's entry point together with the thread
// that sent each, so that a test can tell the window's commands from the writer's.

#include "FakeMainWindowServices.h"
#include "GuiTestSupport.h"
#include "drive/AspiInterface.h"
#include "flows/DriveController.h"
#include "flows/EraseFlow.h"
#include "windows/DriveComboBox.h"

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quillmere::test {

class CommandRecord
{
public:
    void Note(const void* requestBlock);
    // Operation codes sent from one thread so far.
    std::vector<uint8_t> From(std::thread::id thread) const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::thread::id, uint8_t>> m_commands;
};

class DriveTestHost
{
public:
    explicit DriveTestHost(std::optional<vdrive::MediumKind> medium = vdrive::MediumKind::DvdPlusR);
    ~DriveTestHost();

    // First show: both recorders set up as the main window does, waits shortened.
    void SetUp();

    // quillmere-cli with this host's virtual recorder folder; stdout and stderr.
    CommandResult Cli(const std::string& arguments) const;
    std::string VdriveStatus() const { return Cli("vdrive status").output; }
    // A small file burnt as a new session by the command-line tool.
    void BurnSessionWithCli(const std::string& name);

    bool Logged(const QString& text) const { return services->logPieces.contains(text); }
    QString Text(int section, int key) const { return services->Langs().GetLangText(section, key); }
    QStringList SpeedEntries() const;

    GuiTestHome home;
    std::shared_ptr<CommandRecord> commands = std::make_shared<CommandRecord>();
    // The virtual recorder on this host's folder, as an ASPI-style layer in this process; both
    // recorders use it.
    drive::AspiInterface recorderLayer;
    std::unique_ptr<FakeMainWindowServices> services;
    TDriveComboBox driveBox;
    TDriveComboBox speedBox;
    std::unique_ptr<TDriveController> drives;
    std::unique_ptr<TEraseFlow> erase;
};

} // namespace quillmere::test
