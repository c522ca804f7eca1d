// From the file manager to the disc: a tree dropped onto the view is copied into the data
// recorder walking the compilation depth-first, burnt onto the virtual recorder and read back
// with xorriso, which must find the model's tree name for name and byte for byte.

#include "CompilationFixture.h"
#include "image/TextCodec.h"
#include "recorder/VrexBurnerPro.h"
#include "vdrive/VirtualRecorder.h"

#include <QMimeData>
#include <QUrl>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <random>

using namespace quillmere;
using namespace quillmere::test;
namespace fs = std::filesystem;

namespace {

std::u16string Wide(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

// The compilation as the burn copies it: folders by parent path and name, files by parent path,
// source and name.
bool CopyIntoRecorder(const ICompilationSource& compilation, recorder::TVrexBurnerPro& burner)
{
    burner.ClearCompilation();
    std::vector<std::u16string> parents{u"\\"};
    bool ok = true;
    compilation.ForEachNode([&](const CompilationNode& node) {
        parents.resize(size_t(node.depth) + 1);
        const std::u16string& parent = parents.back();
        if (node.data->IsFolder) {
            ok = ok && burner.CreateFolder(parent, Wide(node.data->Name)) != nullptr;
            parents.push_back((parent == u"\\" ? parent : parent + u"\\") + Wide(node.data->Name));
        } else {
            ok = ok && burner.InsertFile(parent, node.data->Path.toStdString(), u"", Wide(node.data->Name)) != nullptr;
        }
    });
    return ok;
}

// Relative slash path -> bytes, for every file of the model.
std::map<std::string, std::string> ModelFiles(const VirtualStringTreeQueue& model)
{
    std::map<std::string, std::string> files;
    std::vector<std::pair<const QueueNode*, std::string>> stack;
    for (const auto& child : model.Root().children)
        stack.emplace_back(child.get(), child->data.Name.toStdString());
    while (!stack.empty()) {
        auto [node, path] = stack.back();
        stack.pop_back();
        if (!node->data.IsFolder) {
            std::ifstream in(SourcePath(*node).toStdString(), std::ios::binary);
            files[path] = std::string((std::istreambuf_iterator<char>(in)), {});
            continue;
        }
        for (const auto& child : node->children)
            stack.emplace_back(child.get(), path + "/" + child->data.Name.toStdString());
    }
    return files;
}

std::map<std::string, std::string> ReadTree(const fs::path& folder)
{
    std::map<std::string, std::string> tree;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.is_regular_file()) {
            std::ifstream in(item.path(), std::ios::binary);
            tree[fs::relative(item.path(), folder).string()] = std::string((std::istreambuf_iterator<char>(in)), {});
        }
    return tree;
}

} // namespace

TEST(CompilationBurn, ADroppedTreeBurntOnTheVirtualRecorderReadsBackAsTheModel)
{
    CompilationFixture f(vdrive::MediumKind::CdR);
    ASSERT_TRUE(f.Services().OpenRecorders());
    std::mt19937 random(7);
    std::string noise(300 * 1024 + 17, '\0');
    for (char& c : noise)
        c = char(random());
    f.Write("photos/2026/beach.raw", noise);
    f.Write("photos/2026/.thumbnails/beach.png", "png");
    f.Write("photos/notes;draft.txt", "semicolon");
    f.Write("photos/empty.txt", "");
    f.Write("Ünïcödé ñame.txt", "unicode");
    f.Write("loose.txt", "moved into a folder made by hand");
    ASSERT_TRUE(f.DropUrls({QUrl::fromLocalFile(f.SourcePath("photos")),
                            QUrl::fromLocalFile(f.SourcePath("Ünïcödé ñame.txt")),
                            QUrl::fromLocalFile(f.SourcePath("loose.txt"))}));
    f.Dialogs().AnswerText(QStringLiteral("Handmade"));
    QueueNode* handmade = f.Area().CreateFolderNode(nullptr);
    ASSERT_NE(handmade, nullptr);
    std::unique_ptr<QMimeData> drag(f.Model().mimeData({f.Model().IndexOf(f.Find("loose.txt"))}));
    ASSERT_TRUE(f.DropMime(drag.get(), f.RowCentre(handmade), Qt::MoveAction));
    ASSERT_NE(f.Find("Handmade/loose.txt"), nullptr);
    ASSERT_NE(f.Find("photos/notes_draft.txt"), nullptr);

    recorder::TVrexBurnerPro& burner = f.Services().VrexBurner();
    burner.SetJolietFileSystem(true);
    burner.SetVolumeID("COMPILATION");
    ASSERT_TRUE(CopyIntoRecorder(f.Area(), burner));
    ASSERT_GT(burner.PrepareImage(), 0u);
    bool done = false;
    bool failed = true;
    burner.OnWriteDone = [&](recorder::TVrexBurnerPro*, uint8_t, bool writeFailed) {
        failed = writeFailed;
        done = true;
    };
    ASSERT_TRUE(burner.WriteDisc());
    ASSERT_TRUE(WaitUntil([&] { return done; }, 60000));
    burner.WaitForJob();
    ASSERT_FALSE(failed) << burner.GetErrorText();

    auto drive = vdrive::VirtualRecorder::Open(f.Home().VdriveFolder().string());
    ASSERT_TRUE(drive.Ok());
    const fs::path image = f.Home().Path() / "disc.iso";
    ASSERT_TRUE(drive.Value()->Export(image.string()).Ok());
    const fs::path extracted = f.Home().Path() / "extracted";
    const auto result = Shell("xorriso -osirrox on -indev " + Quote(image.string()) + " -extract / " +
                              Quote(extracted.string()) + " 2>&1");
    ASSERT_TRUE(fs::exists(extracted)) << result.output;
    const auto expected = ModelFiles(f.Model());
    const auto actual = ReadTree(extracted);
    std::vector<std::string> expectedNames, actualNames;
    for (const auto& [name, bytes] : expected)
        expectedNames.push_back(name);
    for (const auto& [name, bytes] : actual)
        actualNames.push_back(name);
    EXPECT_EQ(actualNames, expectedNames);
    for (const auto& [name, bytes] : expected) {
        const auto found = actual.find(name);
        if (found != actual.end()) {
            EXPECT_TRUE(found->second == bytes) << name;
        }
    }
    EXPECT_EQ(expected.size(), 6u);
}
