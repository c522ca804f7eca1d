#pragma once
// A compilation area in a plain window on the offscreen platform, with the fake main-window
// services, its own folders and the in-process virtual recorder, and the model checked by
// QAbstractItemModelTester all along.

#include "FakeMainWindowServices.h"
#include "GuiTestSupport.h"
#include "model/CompilationModel.h"
#include "windows/CompilationArea.h"

#include <QAbstractItemModelTester>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>

namespace quillmere::test {

class CompilationFixture
{
public:
    explicit CompilationFixture(std::optional<vdrive::MediumKind> medium = vdrive::MediumKind::DvdPlusR);
    ~CompilationFixture();

    CompilationArea& Area() { return *m_area; }
    VirtualStringTreeQueue& Model() { return m_area->Model(); }
    FakeMainWindowServices& Services() { return m_services; }
    ScriptedDialogs& Dialogs() { return m_services.dialogs; }
    QWidget& Window() { return m_window; }
    GuiTestHome& Home() { return m_home; }

    // Files of the test, under the user folder.
    std::filesystem::path Source(const std::string& relative) const;
    QString SourcePath(const std::string& relative) const;
    void Write(const std::string& relative, const std::string& contents = "x");
    void MakeFolder(const std::string& relative);

    // The tree as lines "  name|size" (two spaces a level, "name/" for folders).
    QStringList Dump() const;
    QString LogText() const { return m_services.logPieces.join(u'\n'); }
    void ClearLog() { m_services.logPieces.clear(); }
    QString Text(int section, int key);

    // Drag enter, move and drop of a file list onto the tree's viewport, as the file manager
    // sends them.
    bool DropUrls(const QList<QUrl>& urls, QPoint position = {-1, -1});
    bool DropMime(QMimeData* data, QPoint position, Qt::DropAction action);
    // The centre of a node's row in viewport coordinates.
    QPoint RowCentre(const QueueNode* node);
    QueueNode* Find(const QString& slashPath);

private:
    GuiTestHome m_home;
    FakeMainWindowServices m_services;
    QWidget m_window;
    std::unique_ptr<CompilationArea> m_area;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

} // namespace quillmere::test
