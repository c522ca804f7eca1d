#pragma once
// Every way files and folders enter the compilation ends here: the picker, drops, paste,
// playlists, the command line and hand-over texts. Only regular files (links followed) and
// folders are taken; a folder is listed completely (dot files included) before it joins the
// tree, so that the view sees one insertion per added folder.

#include <QElapsedTimer>
#include <QList>
#include <QUrl>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

namespace quillmere {

class ICompilationHost;
class VirtualStringTreeQueue;
struct QueueNode;

// The local files of a dropped or pasted list; every other address (trash:, sftp:, http:) is
// logged as skipped.
QStringList LocalPathsOf(const QList<QUrl>& urls, ICompilationHost& host);

class CompilationAdder
{
public:
    CompilationAdder(VirtualStringTreeQueue& model, ICompilationHost& host);

    // Called about every 25 ms while a large folder is listed, to let timers and painting run
    // (the holder processes events without user input).
    void SetEventPump(std::function<void()> pump) { m_pump = std::move(pump); }

    // Adds one file or folder (recursively) under parent (null: the root); size -1 when
    // unknown. Returns the node added, null when nothing was.
    QueueNode* AddToCompilation(const QString& path, QueueNode* parent, int64_t size);

    // A list of paths dropped, pasted or handed over: all playlists -> their entries; else
    // paths 2 to n first, path 1 last, all to the root.
    void AddPaths(const QStringList& paths);
    // True (and the playlists read) when every path is a playlist.
    bool AddListOrPlaylists(const QStringList& paths);
    void AddPlaylist(const QString& path);

    // The counters of the current batch.
    void ResetCounters()
    {
        m_files = 0;
        m_folders = 0;
    }
    int Files() const { return m_files; }
    int Folders() const { return m_folders; }

private:
    struct FolderListing;
    void FillFolder(QueueNode& folder, const QString& path, FolderListing& ancestors);
    QString FileNameOnDisc(const QString& name);
    QString FolderNameOnDisc(const QString& name);
    void Log(int key, const QString& path);
    void PumpWhenDue();

    VirtualStringTreeQueue& m_model;
    ICompilationHost& m_host;
    std::function<void()> m_pump;
    QElapsedTimer m_sincePump;
    int m_files = 0;
    int m_folders = 0;
};

} // namespace quillmere
