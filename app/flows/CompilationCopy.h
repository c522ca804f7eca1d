#pragma once
// Copies the compilation view's tree into the data recorder's own tree, depth-first, and keeps
// every entry that could not be copied with its reason, so that nothing is left off a disc
// without the user being told.

#include <QString>
#include <functional>
#include <vector>

namespace quillmere {

class ICompilationSource;

namespace recorder {
class TVrexBurnerPro;
}

struct CopyFailure
{
    QString path;   // the source path, or the name of a folder made in the compilation
    QString reason; // plain text
};

struct CompilationCopyResult
{
    int files = 0;
    int folders = 0;
    std::vector<CopyFailure> failures;
};

// `betweenFolders` runs after each folder (the caller processes pending events there, without
// user input); `meanwhile` about every 25 ms of the copy, also inside a folder of many files,
// with what has been copied so far. Every entry carries its source's mode, owners and times (for
// Rock Ridge and the UDF File Entries); with Rock Ridge on in the recorder, keepLinks records an
// entry whose source is a symbolic link as that link (a folder reached through a link becomes the
// link, without its contents).
CompilationCopyResult CopyCompilation(
    const ICompilationSource& compilation, recorder::TVrexBurnerPro& burner,
    const std::function<void()>& betweenFolders = {},
    const std::function<void(const CompilationCopyResult& sofar)>& meanwhile = {},
    bool keepLinks = false);

} // namespace quillmere
