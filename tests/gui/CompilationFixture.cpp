#include "CompilationFixture.h"

#include "windows/CompilationView.h"
#include "windows/DiscSpacePanel.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QLocale>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>
#include <fstream>

namespace quillmere::test {

CompilationFixture::CompilationFixture(std::optional<vdrive::MediumKind> medium)
    : m_home(medium), m_services(m_home.Home())
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_window.resize(950, 648);
    m_area = std::make_unique<CompilationArea>(m_services, &m_window);
    auto* layout = new QVBoxLayout(&m_window);
    layout->addWidget(&m_area->View(), 1);
    layout->addWidget(&m_area->DiscSpace());
    m_tester = std::make_unique<QAbstractItemModelTester>(
        &m_area->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    m_window.show();
}

CompilationFixture::~CompilationFixture()
{
    m_tester.reset();
}

std::filesystem::path CompilationFixture::Source(const std::string& relative) const
{
    return m_home.UserFolder() / relative;
}

QString CompilationFixture::SourcePath(const std::string& relative) const
{
    return QString::fromStdString(Source(relative).string());
}

void CompilationFixture::Write(const std::string& relative, const std::string& contents)
{
    const auto path = Source(relative);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

void CompilationFixture::MakeFolder(const std::string& relative)
{
    std::filesystem::create_directories(Source(relative));
}

QStringList CompilationFixture::Dump() const
{
    QStringList lines;
    ForEachBelow(m_area->Model().Root(), [&](const QueueNode& node) {
        int depth = 0;
        for (const QueueNode* up = node.parent; up && up->parent; up = up->parent)
            ++depth;
        QString line = QString(depth * 2, u' ') + node.data.Name;
        line += node.data.IsFolder ? QStringLiteral("/") : u'|' + QString::number(node.data.Size);
        lines << line;
    });
    return lines;
}

QString CompilationFixture::Text(int section, int key)
{
    return m_services.Langs().GetLangText(section, key);
}

bool CompilationFixture::DropMime(QMimeData* data, QPoint position, Qt::DropAction action)
{
    QWidget* viewport = m_area->View().viewport();
    if (position.x() < 0)
        position = QPoint(viewport->width() / 2, viewport->height() - 5);
    QDragEnterEvent enter(position, action | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(position, action | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(QPointF(position), action | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(action);
    QApplication::sendEvent(viewport, &drop);
    return drop.isAccepted();
}

bool CompilationFixture::DropUrls(const QList<QUrl>& urls, QPoint position)
{
    QMimeData data;
    data.setUrls(urls);
    return DropMime(&data, position, Qt::CopyAction);
}

QPoint CompilationFixture::RowCentre(const QueueNode* node)
{
    const QRect rect = m_area->View().visualRect(Model().IndexOf(node));
    return rect.center();
}

QueueNode* CompilationFixture::Find(const QString& slashPath)
{
    QueueNode* node = &Model().Root();
    for (const QString& part : slashPath.split(u'/', Qt::SkipEmptyParts)) {
        QueueNode* next = nullptr;
        for (const auto& child : node->children)
            if (child->data.Name == part)
                next = child.get();
        if (!next)
            return nullptr;
        node = next;
    }
    return node;
}

} // namespace quillmere::test
