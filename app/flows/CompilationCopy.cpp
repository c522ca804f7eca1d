#include "flows/CompilationCopy.h"

#include "CompilationSource.h"
#include "image/CompilationTree.h"
#include "image/FolderWalk.h"
#include "recorder/VrexBurnerPro.h"

#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace quillmere {
namespace {

// How often the copy tells how far it has come (and lets the window go on meanwhile).
constexpr qint64 kReportIntervalMs = 25;

std::u16string Wide(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

// Why the recorder refused a file: the source is gone or unreadable, or the name does not fit.
QString InsertFailureReason(const std::string& source, bool skipped)
{
    if (skipped)
        return QStringLiteral("the name is too long for the disc");
    struct stat info
    {
    };
    if (stat(source.c_str(), &info) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("it is a folder now");
    return QStringLiteral("the recorder did not take the file");
}

} // namespace

// The source of a node as the system names it; false when the path cannot be encoded.
bool NativePath(const QString& path, std::string& native)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (path.isEmpty() || QFile::decodeName(encoded) != path)
        return false;
    native.assign(encoded.constData(), size_t(encoded.size()));
    return true;
}

CompilationCopyResult CopyCompilation(
    const ICompilationSource& compilation, recorder::TVrexBurnerPro& burner,
    const std::function<void()>& betweenFolders,
    const std::function<void(const CompilationCopyResult& sofar)>& meanwhile, bool keepLinks)
{
    const bool rockRidge = burner.RockRidge();
    keepLinks = keepLinks && rockRidge;
    // What Rock Ridge and the UDF File Entries record of a source taken as it is (links
    // followed): mode, owners, times to the nanosecond.
    auto recordAttributes = [&](const std::string& source, image::TFileEntry& entry) {
        struct stat info
        {
        };
        if (!source.empty() && ::stat(source.c_str(), &info) == 0)
            image::SetPosixAttributes(entry, info);
    };

    CompilationCopyResult result;
    QElapsedTimer sinceReport;
    sinceReport.start();
    auto reportWhenDue = [&] {
        if (meanwhile && sinceReport.elapsed() >= kReportIntervalMs) {
            meanwhile(result);
            sinceReport.restart();
        }
    };
    // The folder open at each depth. One that could not be made leaves a gap, and everything
    // below it is reported rather than put elsewhere; below a folder recorded as its link
    // nothing is copied.
    struct OpenFolder
    {
        std::u16string path;
        bool usable = true;
        QString failed; // the folder that could not be made
        bool link = false;
    };
    std::vector<OpenFolder> open{{u"\\"}};

    compilation.ForEachNode([&](const CompilationNode& node) {
        const QueueNodeData& data = *node.data;
        const size_t depth = size_t(node.depth < 0 ? 0 : node.depth);
        if (depth >= open.size())
            return; // a node deeper than any open folder: the source broke its own order
        open.resize(depth + 1);
        const OpenFolder here = open[depth];
        const QString shownPath = data.Path.isEmpty() ? data.Name : data.Path;
        auto enter = [&](OpenFolder folder) {
            if (data.IsFolder)
                open.push_back(std::move(folder));
        };

        if (here.link)
            return enter({{}, false, {}, true});
        if (!here.usable) {
            result.failures.push_back(
                {shownPath, QStringLiteral("its folder \"%1\" could not be added").arg(here.failed)});
            return enter({{}, false, here.failed});
        }
        const std::u16string name = Wide(data.Name);
        std::string source;
        const bool encodable = NativePath(data.Path, source);
        struct stat linkInfo
        {
        };
        if (keepLinks && encodable && ::lstat(source.c_str(), &linkInfo) == 0 &&
            S_ISLNK(linkInfo.st_mode)) {
            auto entry = image::AddLinkEntry(burner.Engine(), here.path, source, name, linkInfo, {});
            if (!entry)
                result.failures.push_back(
                    {shownPath, QString::fromStdString(entry.GetError().message)});
            else if (*entry != image::kInsertSkipped)
                ++result.files;
            return enter({{}, false, {}, true});
        }
        if (data.IsFolder) {
            image::TDirEntry* folder = burner.CreateFolder(here.path, name);
            if (folder) {
                ++result.folders;
                if (folder->folderEntry)
                    recordAttributes(source, *folder->folderEntry);
            } else {
                result.failures.push_back(
                    {shownPath, QStringLiteral("the folder could not be added (name too long or "
                                               "used twice)")});
            }
            enter({(here.path == u"\\" ? here.path : here.path + u"\\") + name, folder != nullptr,
                   folder ? QString() : shownPath});
            if (betweenFolders)
                betweenFolders();
            reportWhenDue();
            return;
        }
        reportWhenDue();
        if (!encodable) {
            result.failures.push_back(
                {shownPath, QStringLiteral("the path cannot be opened on this system")});
            return;
        }
        // No short name: the engine derives one of its own.
        image::TFileEntry* entry = burner.InsertFile(here.path, source, u"", name);
        if (entry && entry != image::kInsertSkipped) {
            ++result.files;
            recordAttributes(source, *entry);
            return;
        }
        result.failures.push_back({shownPath, InsertFailureReason(source, entry != nullptr)});
    });
    return result;
}

} // namespace quillmere
