#pragma once
// Helpers of the window tests: a program home of each test's own (folders, configuration and
// the virtual recorder's state), the recorders opened on the virtual recorder in this process,
// and waiting for the event loop with a deadline.

#include "TestSupport.h"
#include "recorder/VirtualRecorderOpen.h"
#include "vdrive/Media.h"

#include <QString>
#include <filesystem>
#include <functional>
#include <optional>

namespace quillmere::test {

// Readable QString values in failure messages.
void PrintTo(const QString& text, std::ostream* os);

// A temporary program home: QUILLMERE_HOME and QUILLMERE_VDRIVE_DIR point into it while the
// object lives (the previous values are put back), with an empty drive or the given medium.
class GuiTestHome
{
public:
    explicit GuiTestHome(std::optional<vdrive::MediumKind> medium = vdrive::MediumKind::DvdPlusR);
    ~GuiTestHome();

    const std::filesystem::path& Path() const { return m_folder.Path(); }
    std::filesystem::path Home() const { return Path() / "home"; }
    std::filesystem::path VdriveFolder() const { return Path() / "vdrive"; }
    // A folder for the test's own files (sources, user files), outside the program home.
    std::filesystem::path UserFolder() const { return Path() / "user"; }

    void Insert(vdrive::MediumKind medium);
    void Eject();

private:
    TempFolder m_folder;
    std::optional<std::string> m_oldHome;
    std::optional<std::string> m_oldVdrive;
};

// The virtual recorder's library in the build tree.
std::string VirtualRecorderLibrary();

// A file of that size whose bytes are not all alike (a recording of it shows misplaced blocks);
// returns its contents.
std::string WritePatternFile(const std::filesystem::path& file, size_t size);

// Takes a recording's end event as the burn flow would: done once it came, failed as it said.
struct WriteEnd
{
    bool done = false;
    bool failed = true;
};
void FollowWriteEnd(recorder::TVrexBurnerPro& burner, WriteEnd& end);

// Processes events until the condition holds or the time is up; returns the condition.
bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 10000);

// The program built beside the tests.
std::string ProgramPath();

} // namespace quillmere::test
