#include "FormProperties.h"

#include "MainWindowServices.h"
#include "core/Languages.h"
#include "core/TextHelpers.h"
#include "model/CompilationModel.h"
#include "model/NodeDetails.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

namespace quillmere {

TFormProperties::TFormProperties(IMainWindowServices& services, VirtualStringTreeQueue& model,
                                 const QueueNode& node, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    const Languages& t = services.Langs();
    const QueueNodeData& data = node.data;
    m_path = SourcePath(node);
    setWindowTitle(data.Name);
    setAccessibleName(data.Name);
    resize(600, 248);
    QueueNode& editable = const_cast<QueueNode&>(node);
    setWindowIcon(model.IconOf(editable, false));

    auto* grid = new QGridLayout(this);
    AddLine(grid, 5, t.GetLangText(4, 5), data.Name);
    AddLine(grid, 4, t.GetLangText(4, 4), data.TypeName);
    AddLine(grid, 0, t.GetLangText(4, 0),
            IsUserFolder(node) ? t.GetLangText(4, 3) : m_path);
    const int64_t size = data.IsFolder ? VirtualStringTreeQueue::FolderSize(node) : data.Size;
    QStringList sizes;
    for (int unit = kUnitBytes; unit <= kUnitGB; ++unit)
        sizes << FormatSize(unit, 2, size);
    AddLine(grid, 6, t.GetLangText(4, 6), sizes.join(QStringLiteral(" - ")));
    AddLine(grid, 7, t.GetLangText(4, 7), ModifiedText(data.Modified, QStringLiteral("dd MM yyyy hh:mm:ss")));
    AddLine(grid, 8, t.GetLangText(4, 8), AttributeLetters(data.Attributes));
    if (data.IsFolder) {
        int files = 0;
        int folders = 0;
        ForEachBelow(node, [&](const QueueNode& below) { ++(below.data.IsFolder ? folders : files); });
        AddLine(grid, 9, t.GetLangText(4, 9), QString::number(files));
        AddLine(grid, 10, t.GetLangText(4, 10), QString::number(folders));
    } else {
        m_run = new QPushButton(windowIcon(), t.GetLangText(4, 1), this);
        m_run->setToolTip(t.GetLangText(4, 2));
        m_run->setAccessibleName(t.GetLangText(4, 1));
        m_run->setAccessibleDescription(t.GetLangText(4, 2));
        grid->addWidget(m_run, grid->rowCount(), 1, Qt::AlignLeft);
        connect(m_run, &QPushButton::clicked, this,
                [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(m_path)); });
    }
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(grid->rowCount(), 1);
    if (mainWindow) {
        const QRect frame = mainWindow->window()->geometry();
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
}

QLabel* TFormProperties::AddLine(QGridLayout* grid, int key, const QString& caption,
                                 const QString& value)
{
    auto* name = new QLabel(caption, this);
    name->setTextFormat(Qt::PlainText);
    auto* shown = new QLabel(value, this);
    // Names and paths come from the file system: never markup.
    shown->setTextFormat(Qt::PlainText);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    shown->setToolTip(value.isEmpty() ? QString() : QStringLiteral("<span>%1</span>").arg(value.toHtmlEscaped()));
    shown->setAccessibleName(caption);
    name->setBuddy(shown);
    const int row = grid->rowCount();
    grid->addWidget(name, row, 0);
    grid->addWidget(shown, row, 1);
    m_lines.push_back({key, name, shown});
    return shown;
}

QString TFormProperties::ValueText(int key) const
{
    for (const Line& line : m_lines)
        if (line.key == key)
            return line.value->text();
    return {};
}

bool TFormProperties::RunLineVisible() const
{
    return m_run != nullptr;
}

bool TFormProperties::CountsVisible() const
{
    return !ValueText(9).isEmpty() || !ValueText(10).isEmpty();
}

} // namespace quillmere
