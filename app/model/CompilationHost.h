#pragma once
// What the compilation needs from the window that holds it. The main window implements it over
// its services; tests implement it directly.

#include <QString>

namespace quillmere {

class Languages;
struct QueueNode;

class ICompilationHost
{
public:
    virtual ~ICompilationHost() = default;
    virtual const Languages& Texts() const = 0;
    // One line of the job log (the time is put in front by the log).
    virtual void AddLog(const QString& text) = 0;
    // A message box for the user (invalid or duplicate names, refused moves, project errors).
    virtual void ShowMessage(const QString& text) = 0;
    // True while a recording job runs: the compilation refuses to change.
    virtual bool OperationRunning() const = 0;
    virtual bool ShowFolderSize() const = 0;
    // Asks how long the file of a new node plays. The answer comes later and fills in the
    // node's duration and audio flag, unless the node has been removed by then; until it
    // comes the node counts as no audio.
    virtual void RequestAudioDuration(QueueNode& node, const QString& path) = 0;
};

} // namespace quillmere
