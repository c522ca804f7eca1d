#include "TestFolder.h"
#include "core/AppFolders.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace quillmere;

namespace {

struct LayoutCase
{
    const char* name;
    const char* executableFolder; // inside the test folder
    const char* languagesFolder;  // created beside it ("" for none)
    bool portable;
};

} // namespace

// A build tree (any writable folder) stays portable; the layout of an install keeps to the
// per-user folders even when its prefix is writable, as a DESTDIR or ~/.local install is.
TEST(AppFolders, InstalledLayoutUsesPerUserFolders)
{
    const LayoutCase cases[] = {
        {"build tree", "build/app", "", true},
        {"bin without share", "opt/bin", "", true},
        {"share beside a folder not named bin", "tool/app", "tool/share/quillmere/languages", true},
        {"writable prefix", "prefix/bin", "prefix/share/quillmere/languages", false},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder root;
        const std::filesystem::path executable = root / c.executableFolder;
        std::filesystem::create_directories(executable);
        if (*c.languagesFolder)
            std::filesystem::create_directories(root / c.languagesFolder);
        const AppFolders folders = ResolveAppFolders(executable);
        EXPECT_EQ(folders.portable, c.portable);
        EXPECT_EQ(folders.programFolder, executable);
        if (c.portable) {
            EXPECT_EQ(folders.configFile, executable / "Quillmere.cfg");
        } else {
            EXPECT_EQ(folders.configFile.parent_path().filename(), "quillmere");
            EXPECT_NE(folders.configFile.string().find("/quillmere/Quillmere.cfg"),
                      std::string::npos);
            EXPECT_EQ(folders.configFile.string().rfind(root.Path().string(), 0), std::string::npos)
                << "an installed program keeps nothing in its prefix";
        }
    }
}
