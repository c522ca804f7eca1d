#pragma once
// The command language of the program's own command line and of texts handed over by a second
// start: bare paths, one project file, or a command word (A, AB, B, BISO, C, COPY, E, FLY, I, R,
// RB) with an optional list file of paths.

#include <QString>
#include <QStringList>
#include <filesystem>

namespace quillmere {

class ICompilationSource;

// What the commands act on; the main window implements it.
class ICommandTargets
{
public:
    virtual ~ICommandTargets() = default;
    virtual bool JobRunning() const = 0;
    virtual ICompilationSource& Compilation() = 0;
    virtual void BeginAddBatch(bool forJob) = 0;
    virtual void EndAddBatch() = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    virtual void LoadProjectFile(const QString& path) = 0;
    virtual void RestoreAndShow() = 0;
    virtual void EraseDisc() = 0;
    virtual void ShowDiscInfo() = 0;
    virtual void DeleteAll() = 0;
    virtual bool BurnAudioEnabled() const = 0;
    virtual void ShowBurnModeChoice() = 0;
    virtual void BurnData() = 0;
    virtual void BurnImage(const QString& imagePath) = 0;
    virtual void OpenFlyWindow() = 0;
    virtual void RefreshActionStates(bool withLog) = 0;
};

class CommandTextHandler
{
public:
    // ownParameters: the program's own command line (empty for none); queueFolder: list files
    // there are the program's own and are deleted after use, others are only read.
    CommandTextHandler(ICommandTargets& targets, QStringList ownParameters,
                       std::filesystem::path queueFolder);

    void HandleCommandText(const QString& text);

private:
    bool HandleOwnParameters(const QString& text);
    void AddInBatch(const QStringList& paths);
    bool IsOwnListFile(const QString& path) const;

    ICommandTargets& m_targets;
    QStringList m_ownParameters;
    std::filesystem::path m_queueFolder;
    bool m_commandLineTaken = false;
};

// A second start with only existing paths writes them into a new list file in the queue folder
// (one path a line) and hands over "A <list file>"; the text to send, or the joined parameters
// unchanged when they are not all existing paths (or the list file cannot be written).
QString HandOverText(const QStringList& parameters, const std::filesystem::path& queueFolder);

} // namespace quillmere
