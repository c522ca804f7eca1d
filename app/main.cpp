// The window program's entry point: one instance per user. A second start hands its command
// line to the first and ends; "INSTALLATION" as the first parameter runs beside it.

#include "CommandText.h"
#include "MainWindowDependencies.h"
#include "ProgramFolders.h"
#include "ProgramOptions.h"
#include "SingleInstance.h"
#include "windows/MainWindow.h"

#include <QApplication>
#include <cstdio>

using namespace quillmere;

int main(int argc, char** argv)
{
    // --help and --version answer without a display.
    if (argc > 1) {
        const ProgramOptions early = ParseProgramOptions({QString::fromLocal8Bit(argv[1])}, {});
        if (early.outcome == ProgramOptions::Outcome::Help ||
            early.outcome == ProgramOptions::Outcome::Version) {
            const QString text = early.outcome == ProgramOptions::Outcome::Help
                                     ? ProgramHelpText()
                                     : ProgramVersionText();
            std::fputs(text.toLocal8Bit().constData(), stdout);
            return 0;
        }
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmere DVD Burning"));
    QApplication::setDesktopFileName(QStringLiteral("org.quillmere.Quillmere"));
    QApplication::setQuitOnLastWindowClosed(true);

    const AppFolders folders =
        ProgramFolders(QApplication::applicationDirPath().toStdString());
    const ProgramOptions options =
        ParseProgramOptions(QApplication::arguments().mid(1), folders.queueFolder);
    if (options.outcome == ProgramOptions::Outcome::Error) {
        std::fprintf(stderr, "quillmere: %s\n", options.error.toLocal8Bit().constData());
        return 2;
    }
    QStringList parameters = options.parameters;

    const QString socketPath = InstanceSocketPath();
    InstanceLock lock;
    const bool first = lock.Acquire(socketPath);
    const bool installation = !parameters.isEmpty() && parameters[0] == QLatin1String("INSTALLATION");
    if (!first && !installation) {
        QString error;
        const QString text = HandOverText(parameters, folders.queueFolder);
        if (!SendToRunningInstance(socketPath, text, 5000, error)) {
            std::fprintf(stderr, "quillmere: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
        return 0;
    }

    MainWindowDependencies dependencies;
    dependencies.folders = folders;
    dependencies.parameters = parameters;
    TFormMasterKVX window(dependencies);

    // Listen before the window starts up, so that a second start in the meantime waits for it;
    // its texts are held until the first show is done.
    InstanceServer server;
    if (first) {
        QObject::connect(&server, &InstanceServer::restoreRequested, &window,
                         &TFormMasterKVX::BringToFront, Qt::QueuedConnection);
        QObject::connect(&server, &InstanceServer::commandTextReceived, &window,
                         &TFormMasterKVX::HandleCommandText, Qt::QueuedConnection);
        if (!server.Listen(socketPath))
            std::fprintf(stderr, "quillmere: cannot listen at %s: %s\n",
                         socketPath.toLocal8Bit().constData(),
                         server.ErrorText().toLocal8Bit().constData());
    }
    window.Start();
    return application.exec();
}
