#pragma once
// The row of disc-space panels under the compilation: totals, counts, one coloured panel per
// disc kind the recorder writes and one for the disc in the drive.

#include "model/DiscSpace.h"

#include <QWidget>
#include <array>

class QLabel;
class QFrame;

namespace quillmere {

class DiscSpacePanel : public QWidget
{
    Q_OBJECT
public:
    explicit DiscSpacePanel(QWidget* parent = nullptr);

    void Show(const DiscSpaceState& state);
    const DiscSpaceState& Shown() const { return m_state; }

    // For tests and screenshots: the frame of one panel.
    QFrame* PanelFrame(DiscSpaceKind panel) const { return m_panels[panel].frame; }
    QLabel* PercentLabel(DiscSpaceKind panel) const { return m_panels[panel].percent; }
    QLabel* DataLabel() const { return m_dataLabel; }
    QLabel* AudioLabel() const { return m_audioLabel; }

private:
    struct Panel
    {
        QFrame* frame = nullptr;
        QLabel* caption = nullptr;
        QLabel* percent = nullptr;
    };
    std::array<Panel, kPanelCount> m_panels;
    QLabel* m_dataLabel = nullptr;
    QLabel* m_audioLabel = nullptr;
    QLabel* m_filesLabel = nullptr;
    QLabel* m_foldersLabel = nullptr;
    QFont m_normalFont;
    DiscSpaceState m_state;
};

} // namespace quillmere
