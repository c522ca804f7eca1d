#pragma once
// The properties of one compilation item: name, type, source path, size in four units, time,
// attribute letters; for a folder the counts of its files and folders, for a file a line that
// opens it with the desktop's program for it.

#include <QWidget>

class QGridLayout;
class QLabel;
class QPushButton;

namespace quillmere {

class IMainWindowServices;
class VirtualStringTreeQueue;
struct QueueNode;

class TFormProperties : public QWidget
{
    Q_OBJECT
public:
    TFormProperties(IMainWindowServices& services, VirtualStringTreeQueue& model,
                    const QueueNode& node, QWidget* mainWindow);

    // What the window shows, for tests.
    QString ValueText(int key) const; // by the label's text key of section 4
    bool RunLineVisible() const;
    bool CountsVisible() const;

private:
    struct Line
    {
        int key;
        QLabel* caption;
        QLabel* value;
    };
    QLabel* AddLine(QGridLayout* grid, int key, const QString& caption, const QString& value);

    std::vector<Line> m_lines;
    QPushButton* m_run = nullptr;
    QString m_path;
};

} // namespace quillmere
