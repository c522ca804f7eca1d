#include "CompilationAdder.h"

#include "CompilationHost.h"
#include "CompilationModel.h"
#include "NameRules.h"
#include "Playlists.h"
#include "core/Languages.h"

#include <QFile>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace quillmere {
namespace {

constexpr int kPumpIntervalMs = 25;

struct FileId
{
    dev_t device;
    ino_t inode;
};

} // namespace

// The folders from the added one down to the one being listed, to recognise a link that leads
// back to one of them.
struct CompilationAdder::FolderListing
{
    std::vector<FileId> ancestors;
    bool Contains(const struct stat& info) const
    {
        return std::any_of(ancestors.begin(), ancestors.end(), [&](const FileId& id) {
            return id.device == info.st_dev && id.inode == info.st_ino;
        });
    }
};

QStringList LocalPathsOf(const QList<QUrl>& urls, ICompilationHost& host)
{
    QStringList paths;
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile());
        else
            host.AddLog(host.Texts().GetLangTextWith(11, 124, {{"<#filename>", url.toDisplayString()}}));
    }
    return paths;
}

CompilationAdder::CompilationAdder(VirtualStringTreeQueue& model, ICompilationHost& host)
    : m_model(model), m_host(host)
{
    m_sincePump.start();
}

void CompilationAdder::Log(int key, const QString& path)
{
    const Languages& texts = m_host.Texts();
    switch (key) {
    case 84:
        m_host.AddLog(texts.GetLangTextWith(11, 84, {{"<#filename>", path}}));
        break;
    case 120:
        m_host.AddLog(texts.GetLangTextWith(11, 120, {{"<#filename>", path}}));
        break;
    case 121:
        m_host.AddLog(texts.GetLangTextWith(11, 121, {{"<#filename>", path}}));
        break;
    case 122:
        m_host.AddLog(texts.GetLangTextWith(11, 122, {{"<#filename>", path}}));
        break;
    case 124:
        m_host.AddLog(texts.GetLangTextWith(11, 124, {{"<#filename>", path}}));
        break;
    default:
        break;
    }
}

void CompilationAdder::PumpWhenDue()
{
    if (m_pump && m_sincePump.elapsed() >= kPumpIntervalMs) {
        m_pump();
        m_sincePump.restart();
    }
}

QString CompilationAdder::FileNameOnDisc(const QString& source)
{
    QString name = source;
    if (name.size() > kMaxDiscNameLength) {
        m_host.AddLog(m_host.Texts().GetLangTextWith(11, 1, {{"<#filename>", name}}));
        name = ShortenFileName(name);
        m_host.AddLog(m_host.Texts().GetLangTextWith(11, 2, {{"<#filename>", name}}));
    }
    const QString replaced = ReplaceForbiddenCharacters(name);
    if (name.contains(u'\\'))
        m_host.AddLog(m_host.Texts().GetLangTextWith(11, 2, {{"<#filename>", replaced}}));
    return replaced;
}

QString CompilationAdder::FolderNameOnDisc(const QString& source)
{
    QString name = source;
    if (name.size() > kMaxDiscNameLength) {
        m_host.AddLog(m_host.Texts().GetLangTextWith(11, 3, {{"<#directoryname>", name}}));
        name = ShortenFolderName(name);
        m_host.AddLog(m_host.Texts().GetLangTextWith(11, 4, {{"<#directoryname>", name}}));
    }
    const QString replaced = ReplaceForbiddenCharacters(name);
    if (name.contains(u'\\'))
        m_host.AddLog(m_host.Texts().GetLangTextWith(11, 4, {{"<#directoryname>", replaced}}));
    return replaced;
}

QueueNode* CompilationAdder::AddToCompilation(const QString& path, QueueNode* parent,
                                                    int64_t size)
{
    if (m_host.OperationRunning() || path.isEmpty())
        return nullptr;
    QueueNode* target = parent ? parent : &m_model.Root();
    if (!target->data.IsFolder)
        target = target->parent ? target->parent : &m_model.Root();

    struct stat info {};
    const QByteArray encoded = QFile::encodeName(path);
    if (::stat(encoded.constData(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))) {
        // Gone, a dangling link, a FIFO, socket or device: nothing a disc can hold.
        Log(120, path);
        return nullptr;
    }
    const QString sourceName = NameOfPath(path);
    if (S_ISREG(info.st_mode)) {
        if (size < 0)
            size = int64_t(info.st_size);
        if (size > kMaxFileSize) {
            Log(84, path);
            return nullptr;
        }
        const QString name = FileNameOnDisc(sourceName);
        if (NameExists(name, *target)) {
            Log(122, path);
            return nullptr;
        }
        auto node = std::make_unique<QueueNode>();
        node->data.Name = name;
        node->data.Path = path;
        node->data.Size = size;
        ++m_files;
        QueueNode* inserted = m_model.Insert(target, std::move(node));
        m_host.RequestAudioDuration(*inserted, path);
        return inserted;
    }
    const QString name = FolderNameOnDisc(sourceName);
    if (NameExists(name, *target)) {
        Log(122, path);
        return nullptr;
    }
    auto folder = std::make_unique<QueueNode>();
    folder->data.Name = name;
    folder->data.Path = path;
    folder->data.IsFolder = true;
    ++m_folders;
    FolderListing listing;
    // The folders above the target count too: a link inside may lead back to any of them.
    for (const QueueNode* up = target; up; up = up->parent) {
        struct stat above {};
        const QString upPath = SourcePath(*up);
        if (!upPath.isEmpty() && up->data.IsFolder
            && ::stat(QFile::encodeName(upPath).constData(), &above) == 0)
            listing.ancestors.push_back({above.st_dev, above.st_ino});
    }
    listing.ancestors.push_back({info.st_dev, info.st_ino});
    FillFolder(*folder, path, listing);
    return m_model.Insert(target, std::move(folder));
}

void CompilationAdder::FillFolder(QueueNode& folder, const QString& path,
                                  FolderListing& listing)
{
    const QByteArray encoded = QFile::encodeName(path);
    DIR* directory = ::opendir(encoded.constData());
    if (!directory)
        return; // an unreadable folder stays an empty folder node
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        names.emplace_back(name);
        PumpWhenDue();
    }
    std::sort(names.begin(), names.end());
    const int descriptor = ::dirfd(directory);
    std::unordered_set<QString> taken; // folded names of the children added
    const QString prefix = path.endsWith(u'/') ? path : path + u'/';
    for (const std::string& rawName : names) {
        PumpWhenDue();
        const QString sourceName = QFile::decodeName(QByteArray::fromRawData(
            rawName.data(), qsizetype(rawName.size())));
        const QString childPath = prefix + sourceName;
        struct stat info {};
        if (::fstatat(descriptor, rawName.c_str(), &info, 0) != 0
            || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))) {
            Log(120, childPath);
            continue;
        }
        const bool isFolder = S_ISDIR(info.st_mode);
        if (isFolder && listing.Contains(info)) {
            Log(121, childPath);
            continue;
        }
        if (!isFolder && int64_t(info.st_size) > kMaxFileSize) {
            Log(84, childPath);
            continue;
        }
        QString name = isFolder ? FolderNameOnDisc(sourceName) : FileNameOnDisc(sourceName);
        if (!taken.insert(FoldedName(name)).second) {
            Log(122, childPath);
            continue;
        }
        auto child = std::make_unique<QueueNode>();
        // Exact sizes: a large tree holds one of these strings per node.
        name.squeeze();
        if (name == sourceName) {
            child->pathFromParent = true;
        } else {
            child->data.Path = childPath;
            child->data.Path.squeeze();
        }
        child->data.Name = std::move(name);
        child->data.IsFolder = isFolder;
        if (isFolder) {
            ++m_folders;
            QueueNode* added = folder.Append(std::move(child));
            listing.ancestors.push_back({info.st_dev, info.st_ino});
            FillFolder(*added, childPath, listing);
            listing.ancestors.pop_back();
        } else {
            child->data.Size = int64_t(info.st_size);
            ++m_files;
            // The answer may come while the folder is still being listed (events are
            // processed meanwhile); the node then gets its duration before it is shown.
            m_host.RequestAudioDuration(*folder.Append(std::move(child)), childPath);
        }
    }
    ::closedir(directory);
    folder.children.shrink_to_fit();
}

bool CompilationAdder::AddListOrPlaylists(const QStringList& paths)
{
    if (paths.isEmpty())
        return false;
    for (const QString& path : paths)
        if (!IsPlaylistPath(path))
            return false;
    for (const QString& path : paths)
        AddPlaylist(path);
    return true;
}

void CompilationAdder::AddPlaylist(const QString& path)
{
    const PlaylistEntries entries = ReadPlaylist(path);
    if (!entries.readable) {
        Log(120, path);
        return;
    }
    for (const QString& skipped : entries.skipped)
        Log(124, skipped);
    for (const QString& entry : entries.paths) {
        AddToCompilation(entry, nullptr, -1);
        PumpWhenDue();
    }
}

void CompilationAdder::AddPaths(const QStringList& paths)
{
    if (paths.isEmpty() || AddListOrPlaylists(paths))
        return;
    for (qsizetype i = 1; i < paths.size(); ++i) {
        AddToCompilation(paths[i], nullptr, -1);
        PumpWhenDue();
    }
    AddToCompilation(paths[0], nullptr, -1);
}

} // namespace quillmere
