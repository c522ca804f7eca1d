#include "flows/CompilationCopy.h"

#include "CompilationSource.h"
#include "image/CompilationTree.h"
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

CompilationCopyResult CopyCompilation(
    const ICompilationSource& compilation, recorder::TVrexBurnerPro& burner,
    const std::function<void()>& betweenFolders,
    const std::function<void(const CompilationCopyResult& sofar)>& meanwhile)
{
    CompilationCopyResult result;
    QElapsedTimer sinceReport;
    sinceReport.start();
    auto reportWhenDue = [&] {
        if (meanwhile && sinceReport.elapsed() >= kReportIntervalMs) {
            meanwhile(result);
            sinceReport.restart();
        }
    };
    // The recorder path of the folder open at each depth; a folder that could not be made
    // leaves a gap, and everything below it is reported rather than put elsewhere.
    std::vector<std::u16string> parents{u"\\"};
    std::vector<bool> usable{true};
    std::vector<QString> failedFolder{QString()};

    compilation.ForEachNode([&](const CompilationNode& node) {
        const QueueNodeData& data = *node.data;
        const size_t depth = size_t(node.depth < 0 ? 0 : node.depth);
        if (depth >= parents.size())
            return; // a node deeper than any open folder: the source broke its own order
        parents.resize(depth + 1);
        usable.resize(depth + 1);
        failedFolder.resize(depth + 1);
        const QString shownPath = data.Path.isEmpty() ? data.Name : data.Path;

        if (!usable[depth]) {
            result.failures.push_back(
                {shownPath, QStringLiteral("its folder \"%1\" could not be added")
                                .arg(failedFolder[depth])});
            if (data.IsFolder) {
                parents.push_back({});
                usable.push_back(false);
                failedFolder.push_back(failedFolder[depth]);
            }
            return;
        }
        const std::u16string& parent = parents[depth];
        const std::u16string name = Wide(data.Name);
        if (data.IsFolder) {
            const bool made = burner.CreateFolder(parent, name) != nullptr;
            if (made)
                ++result.folders;
            else
                result.failures.push_back(
                    {shownPath, QStringLiteral("the folder could not be added (name too long or "
                                               "used twice)")});
            parents.push_back((parent == u"\\" ? parent : parent + u"\\") + name);
            usable.push_back(made);
            failedFolder.push_back(made ? QString() : shownPath);
            if (betweenFolders)
                betweenFolders();
            reportWhenDue();
            return;
        }
        reportWhenDue();
        const QByteArray encoded = QFile::encodeName(data.Path);
        if (data.Path.isEmpty() || QFile::decodeName(encoded) != data.Path) {
            result.failures.push_back(
                {shownPath, QStringLiteral("the path cannot be opened on this system")});
            return;
        }
        const std::string source(encoded.constData(), size_t(encoded.size()));
        // No short name: the engine derives one of its own.
        image::TFileEntry* entry = burner.InsertFile(parent, source, u"", name);
        if (entry && entry != image::kInsertSkipped) {
            ++result.files;
            return;
        }
        result.failures.push_back({shownPath, InsertFailureReason(source, entry != nullptr)});
    });
    return result;
}

} // namespace quillmere
