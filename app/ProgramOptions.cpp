#include "ProgramOptions.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#ifndef QUILLMERE_VERSION
#define QUILLMERE_VERSION "unknown"
#endif

namespace quillmere {
namespace {

struct ActionOption
{
    const char* option;
    const char* word;     // command word with the list file
    const char* bareWord; // command word without files ("" = just start)
    int maxFiles;         // -1: any number
};

const ActionOption kActions[] = {
    {"--add", "A", "", -1},
    {"--burn", "AB", "B", -1},
    {"--burn-image", "BISO", "", 1},
    {"--erase", "", "E", 0},
    {"--disc-info", "", "I", 0},
};

ProgramOptions Failure(const QString& text)
{
    ProgramOptions options;
    options.outcome = ProgramOptions::Outcome::Error;
    options.error = text;
    return options;
}

// One absolute path a line, in the queue folder, where the program deletes it after use.
QString WriteListFile(const QStringList& paths, const std::filesystem::path& queueFolder,
                      QString& error)
{
    const QString folder = QString::fromStdString(queueFolder.string());
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("cannot create the queue folder ") + folder;
        return {};
    }
    QTemporaryFile list(folder + QStringLiteral("/action-XXXXXX.txt"));
    list.setAutoRemove(false);
    if (!list.open()) {
        error = QStringLiteral("cannot write a list file in ") + folder + QStringLiteral(": ") +
                list.errorString();
        return {};
    }
    QByteArray lines;
    for (const QString& path : paths)
        lines += QFileInfo(path).absoluteFilePath().toUtf8() + '\n';
    if (list.write(lines) != lines.size() || !list.flush()) {
        error = QStringLiteral("cannot write the list file ") + list.fileName();
        list.remove();
        return {};
    }
    return list.fileName();
}

} // namespace

ProgramOptions ParseProgramOptions(const QStringList& arguments,
                                   const std::filesystem::path& queueFolder)
{
    ProgramOptions options;
    if (arguments.isEmpty()) {
        return options;
    }
    const QString& first = arguments[0];
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        options.outcome = ProgramOptions::Outcome::Help;
        return options;
    }
    if (first == QLatin1String("--version")) {
        options.outcome = ProgramOptions::Outcome::Version;
        return options;
    }
    for (const ActionOption& action : kActions) {
        if (first != QLatin1String(action.option))
            continue;
        QStringList files = arguments.mid(1);
        if (!files.isEmpty() && files[0] == QLatin1String("--"))
            files.removeFirst();
        if (action.maxFiles >= 0 && files.size() > action.maxFiles)
            return Failure(QStringLiteral("%1 takes %2").arg(
                first, action.maxFiles == 0 ? QStringLiteral("no files")
                                            : QStringLiteral("one file")));
        for (const QString& file : files)
            if (!QFileInfo::exists(file))
                return Failure(QStringLiteral("%1: no such file or folder").arg(file));
        if (files.isEmpty()) {
            if (*action.bareWord)
                options.parameters = {QString::fromLatin1(action.bareWord)};
            return options;
        }
        QString error;
        const QString list = WriteListFile(files, queueFolder, error);
        if (list.isEmpty())
            return Failure(error);
        options.parameters = {QString::fromLatin1(action.word), list};
        return options;
    }
    // Another word beginning with "--" is a mistake, unless it names an existing file.
    if (first.startsWith(QLatin1String("--")) && !QFileInfo::exists(first))
        return Failure(QStringLiteral("unknown option %1 (see quillmere --help)").arg(first));
    options.parameters = arguments;
    return options;
}

QString ProgramHelpText()
{
    return QStringLiteral(
        "Usage: quillmere [PATH... | PROJECT.kvx | WORD [LIST-FILE]]\n"
        "       quillmere --add PATH...        add files and folders to the compilation\n"
        "       quillmere --burn [PATH...]     add them (if given) and burn the compilation\n"
        "       quillmere --burn-image IMAGE   burn an ISO image\n"
        "       quillmere --erase              erase the disc\n"
        "       quillmere --disc-info          show what the disc holds\n"
        "       quillmere --help | --version\n"
        "\n"
        "Burns files, folders, ISO images and audio CDs onto CD, DVD and Blu-ray discs.\n"
        "One program runs per user: a second start hands its command line to the running one.\n"
        "Command words: A or COPY (add), AB or B (add and burn), R, RB (remove, then burn),\n"
        "BISO (burn the listed image), C (clear), E (erase), I (disc information), FLY (drop\n"
        "window); LIST-FILE holds one path a line.\n"
        "\n"
        "Without an optical drive the virtual recorder stands in (quillmere-cli vdrive).\n"
        "Opening /dev/sr* needs membership of the \"cdrom\" group.\n"
        "See quillmere(1).\n");
}

QString ProgramVersionText()
{
    return QStringLiteral("quillmere " QUILLMERE_VERSION "\n");
}

} // namespace quillmere
