#include "ProjectFlow.h"

#include "BusyCursor.h"
#include "JobState.h"
#include "MainWindowServices.h"
#include "UserDialogs.h"
#include "core/Languages.h"
#include "core/ProjectFile.h"
#include "model/CompilationModel.h"
#include "model/ProjectBridge.h"
#include "windows/CompilationArea.h"

#include <QApplication>
#include <QFileInfo>

namespace quillmere {
namespace {

FileRequest ProjectRequest(const QString& title)
{
    FileRequest request;
    request.title = title;
    request.filter = QStringLiteral("Quillmere project (*.kvx)");
    return request;
}

std::filesystem::path FsPath(const QString& fileName)
{
    return std::filesystem::path(fileName.toStdString());
}

void Report(IMainWindowServices& services, const QString& text)
{
    services.AddLog(text, false, true);
    services.Dialogs().ShowMessage(services.MainWidget(), MessageKind::Error,
                                   QApplication::applicationDisplayName(), text);
}

// Loading is guarded against a second load or a rename while the tree is rebuilt.
struct LoadingFlag
{
    explicit LoadingFlag(VirtualStringTreeQueue& model) : m_model(model) { m_model.SetLoadingProject(true); }
    ~LoadingFlag() { m_model.SetLoadingProject(false); }
    VirtualStringTreeQueue& m_model;
};

} // namespace

bool AskAndSaveProject(CompilationArea& area, IMainWindowServices& services)
{
    QString fileName = services.Dialogs().SaveFileName(
        services.MainWidget(), ProjectRequest(services.Langs().GetLangText(2, 91)));
    if (fileName.isEmpty())
        return false;
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".kvx");
    return SaveProjectTo(area, services, fileName);
}

bool AskAndLoadProject(CompilationArea& area, IMainWindowServices& services)
{
    if (services.Job().Busy() || area.AddBatchRunning())
        return false;
    const QString fileName = services.Dialogs().OpenFileName(
        services.MainWidget(), ProjectRequest(services.Langs().GetLangText(2, 89)));
    if (fileName.isEmpty())
        return false;
    return LoadProjectFrom(area, services, fileName);
}

bool SaveProjectTo(CompilationArea& area, IMainWindowServices& services, const QString& fileName)
{
    const BusyCursor busy;
    const QString volume = area.volumeName ? area.volumeName() : QString();
    const Status saved =
        SaveProject(FsPath(fileName), ToProjectNodes(area.Model().Root()), volume);
    if (!saved) {
        Report(services, services.Langs().GetLangTextWith(
                             11, 125, {{"<#filename>", fileName},
                                       {"<#error>", QString::fromStdString(saved.GetError().message)}}));
        return false;
    }
    return true;
}

bool LoadProjectFrom(CompilationArea& area, IMainWindowServices& services, const QString& fileName)
{
    VirtualStringTreeQueue& model = area.Model();
    if (services.Job().Busy() || area.AddBatchRunning() || model.LoadingProject())
        return false;
    const BusyCursor busy;
    const LoadingFlag loading(model);
    const Result<Project> project = LoadProject(FsPath(fileName));
    const Languages& texts = services.Langs();
    if (!project) {
        Report(services, texts.GetLangTextWith(
                             11, 126, {{"<#filename>", fileName},
                                       {"<#error>", QString::fromStdString(project.GetError().message)}}));
        return false;
    }
    if (project->tree) {
        auto root = FromProjectNodes(*project->tree, texts, [&](const QString& line) {
            services.AddLog(line, false, true);
        });
        area.LoadProjectNodes(std::move(root));
    }
    if (project->volumeName)
        area.SetVolumeNameFromProject(*project->volumeName);
    if (!project->treeComplete)
        Report(services, texts.GetLangTextWith(11, 127, {{"<#filename>", fileName}}));
    return true;
}

} // namespace quillmere
