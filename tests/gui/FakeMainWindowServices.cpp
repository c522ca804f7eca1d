#include "FakeMainWindowServices.h"

#include "GuiTestSupport.h"
#include "ProgramFolders.h"
#include "UrlPolicy.h"

#include <QFileInfo>

namespace quillmere::test {

void ListCompilation::ForEachNode(const std::function<void(const CompilationNode&)>& visit) const
{
    for (const Node& node : nodes)
        visit({&node.data, node.depth, node.selected});
}

int ListCompilation::TopLevelCount() const
{
    int count = 0;
    for (const Node& node : nodes)
        count += node.depth == 0;
    return count;
}

void ListCompilation::AddPaths(const QStringList& paths)
{
    for (const QString& path : paths) {
        const QFileInfo info(path);
        Node node;
        node.data.Name = info.fileName();
        node.data.Path = info.absoluteFilePath();
        node.data.IsFolder = info.isDir();
        node.data.Size = info.isDir() ? 0 : info.size();
        nodes.push_back(node);
    }
}

bool ListCompilation::RemoveTopLevel(const QString& pathOrName)
{
    for (auto it = nodes.begin(); it != nodes.end(); ++it) {
        if (it->depth == 0 && (it->data.Path.compare(pathOrName, Qt::CaseInsensitive) == 0 ||
                               it->data.Name.compare(pathOrName, Qt::CaseInsensitive) == 0)) {
            nodes.erase(it);
            return true;
        }
    }
    return false;
}

QStringList ListCompilation::Paths() const
{
    QStringList paths;
    for (const Node& node : nodes)
        paths << node.data.Path;
    return paths;
}

FakeMainWindowServices::FakeMainWindowServices(const std::filesystem::path& home,
                                               drive::DriveBackends backends)
    : m_folders(PortableAppFolders(home))
{
    (void)CreateProgramFolders(m_folders);
    ApplyEnvironment environment;
    environment.screens = {{0, 0, 1280, 1024}};
    environment.defaultWavFolder = m_folders.wavFolder;
    m_settings = DefaultSettings(environment);
    m_main.resize(950, 648);
    m_vrexBurner = std::make_unique<recorder::TVrexBurnerPro>(&m_sink, std::move(backends));
    m_cueBurner = std::make_unique<audio::TCueBurner>();
}

FakeMainWindowServices::~FakeMainWindowServices()
{
    m_cueBurner.reset();
    m_vrexBurner.reset();
}

bool FakeMainWindowServices::OpenRecorders()
{
    if (!OpenVirtualRecorder(*m_vrexBurner))
        return false;
    return m_cueBurner->InitializeASPI(false, VirtualRecorderLibrary());
}

Status FakeMainWindowServices::SaveConfig()
{
    StoreConfig(m_settings, QStringLiteral(QUILLMERE_VERSION), m_config);
    return m_config.SaveConfig(m_folders.configFile);
}

void FakeMainWindowServices::AddLog(const QString& text, bool, bool)
{
    if (!text.trimmed().isEmpty())
        logPieces << text;
}

void FakeMainWindowServices::AddHelpLink(const QString& errorName, int)
{
    helpLinks << errorName;
}

void FakeMainWindowServices::SetTrayNumber(int number, const QColor& color)
{
    trayNumbers.emplace_back(number, color);
}

void FakeMainWindowServices::OpenUrl(const QString& address, bool)
{
    const QUrl url = OpenableWebUrl(address);
    if (url.isValid())
        openedUrls << url.toString();
}

} // namespace quillmere::test
