#include "CommandText.h"

#include "CompilationSource.h"
#include "model/Playlists.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace quillmere {
namespace {

const QStringList kCommandWords = {
    QStringLiteral("A"), QStringLiteral("AB"), QStringLiteral("B"), QStringLiteral("BISO"),
    QStringLiteral("C"), QStringLiteral("COPY"), QStringLiteral("E"), QStringLiteral("FLY"),
    QStringLiteral("I"), QStringLiteral("R"), QStringLiteral("RB")};

constexpr qint64 kMaxListFileBytes = 16 * 1024 * 1024;

bool AllExist(const QStringList& paths)
{
    if (paths.isEmpty())
        return false;
    for (const QString& path : paths)
        if (!QFileInfo::exists(path))
            return false;
    return true;
}

// UTF-8 lines, CR stripped, empty lines left out.
bool ReadListFile(const QString& path, QStringList& lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxListFileBytes)
        return false;
    for (QString line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        line.remove(u'\r');
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    return true;
}

} // namespace

CommandTextHandler::CommandTextHandler(ICommandTargets& targets, QStringList ownParameters,
                                       std::filesystem::path queueFolder)
    : m_targets(targets), m_ownParameters(std::move(ownParameters)),
      m_queueFolder(std::move(queueFolder))
{
}

bool CommandTextHandler::IsOwnListFile(const QString& path) const
{
    const QString folder = QFileInfo(QString::fromStdString(m_queueFolder.string())).canonicalFilePath();
    const QString parent = QFileInfo(path).canonicalPath();
    return !folder.isEmpty() && parent == folder;
}

void CommandTextHandler::AddInBatch(const QStringList& paths)
{
    m_targets.BeginAddBatch(false);
    m_targets.Compilation().AddPaths(paths);
    m_targets.EndAddBatch();
}

bool CommandTextHandler::HandleOwnParameters(const QString& text)
{
    // Only the program's own command line is taken as paths, once per process: with no
    // parameters of its own, a handed-over text is never swallowed here.
    if (m_commandLineTaken || m_ownParameters.isEmpty() ||
        text != m_ownParameters.join(u' ').trimmed())
        return false;
    m_commandLineTaken = true;
    if (!AllExist(m_ownParameters))
        return false;
    if (m_ownParameters.size() == 1 &&
        m_ownParameters[0].toUpper().endsWith(QStringLiteral(".KVX"))) {
        m_targets.LoadProjectFile(m_ownParameters[0]);
        return true;
    }
    AddInBatch(m_ownParameters);
    return true;
}

void CommandTextHandler::HandleCommandText(const QString& received)
{
    if (m_targets.JobRunning())
        return;
    const QString text = received.trimmed();
    if (text.isEmpty())
        return;
    if (HandleOwnParameters(text))
        return;

    const qsizetype space = text.indexOf(u' ');
    const QString word = (space <= 0 ? text : text.left(space)).trimmed().toUpper();
    const QString listPath = space <= 0 ? QString() : text.mid(space + 1).trimmed();
    if (!kCommandWords.contains(word))
        return;

    if (!listPath.isEmpty() && QFileInfo(listPath).isFile()) {
        m_targets.SetBusyCursor(true);
        QStringList lines;
        bool imageBurnt = false;
        if (ReadListFile(listPath, lines) && !lines.isEmpty()) {
            if (word == QLatin1String("R") || word == QLatin1String("RB")) {
                for (const QString& line : lines)
                    m_targets.Compilation().RemoveTopLevel(line);
            } else if (word == QLatin1String("BISO")) {
                if (lines.size() == 1 && QFileInfo(lines[0]).isFile() &&
                    lines[0].toUpper().endsWith(QStringLiteral(".ISO"))) {
                    imageBurnt = true;
                }
            } else {
                bool allPlaylists = true;
                for (const QString& line : lines)
                    allPlaylists = allPlaylists && IsPlaylistPath(line);
                QStringList paths;
                if (allPlaylists) {
                    for (const QString& playlist : lines)
                        for (const QString& entry : ReadPlaylist(playlist).paths)
                            if (QFileInfo::exists(entry))
                                paths << entry;
                } else {
                    // Lines 2 to n first, line 1 last.
                    for (qsizetype i = 1; i < lines.size(); ++i)
                        if (QFileInfo::exists(lines[i]))
                            paths << lines[i];
                    if (QFileInfo::exists(lines[0]))
                        paths << lines[0];
                }
                if (!paths.isEmpty())
                    AddInBatch(paths);
            }
        }
        m_targets.SetBusyCursor(false);
        // A list file is deleted only when it is one of the program's own (written by a second
        // start into the queue folder); a user's file named in a command is only read.
        if (IsOwnListFile(listPath))
            QFile::remove(listPath);
        m_targets.RefreshActionStates(true);
        if (imageBurnt) {
            m_targets.BurnImage(lines[0]);
            return;
        }
    }

    if (word == QLatin1String("R")) {
        m_targets.RestoreAndShow();
    } else if (word == QLatin1String("E")) {
        m_targets.RestoreAndShow();
        m_targets.EraseDisc();
    } else if (word == QLatin1String("I")) {
        m_targets.RestoreAndShow();
        m_targets.ShowDiscInfo();
    } else if (word == QLatin1String("C")) {
        m_targets.RestoreAndShow();
        m_targets.DeleteAll();
    } else if (word == QLatin1String("B") || word == QLatin1String("AB") ||
               word == QLatin1String("RB")) {
        m_targets.RefreshActionStates(false);
        if (m_targets.BurnAudioEnabled())
            m_targets.ShowBurnModeChoice();
        else
            m_targets.BurnData();
    } else if (word == QLatin1String("FLY")) {
        m_targets.OpenFlyWindow();
    }
}

QString HandOverText(const QStringList& parameters, const std::filesystem::path& queueFolder)
{
    const QString joined = parameters.join(u' ').trimmed();
    if (!AllExist(parameters))
        return joined;
    QDir().mkpath(QString::fromStdString(queueFolder.string()));
    QTemporaryFile list(QString::fromStdString((queueFolder / "handover-XXXXXX.txt").string()));
    list.setAutoRemove(false);
    if (!list.open())
        return joined;
    QByteArray lines;
    for (const QString& path : parameters)
        lines += QFileInfo(path).absoluteFilePath().toUtf8() + '\n';
    if (list.write(lines) != lines.size() || !list.flush()) {
        list.remove();
        return joined;
    }
    return QStringLiteral("A ") + list.fileName();
}

} // namespace quillmere
