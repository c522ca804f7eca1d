#pragma once
// The compilation part of the main window: the tree, its actions and editing commands, the add
// batches, the totals and the disc-space panel. The main window places View() and DiscSpace()
// and puts the actions into its menus and tool bar; the recording actions it owns are handed in
// so that their states follow the compilation.

#include "CompilationSource.h"
#include "CompilationView.h"
#include "model/CompilationHost.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

class QAction;

namespace quillmere {

class AudioModule;
class CompilationAdder;
class DiscSpacePanel;
class IAudioDurations;
class IMainWindowServices;
class TFormProperties;
class TFormSelectFilesDirectories;
class VirtualStringTreeQueue;
struct DiscSpaceInput;
struct QueueNode;

struct RecordingActions
{
    QAction* burn = nullptr;
    QAction* burnAudio = nullptr;
    QAction* saveImage = nullptr;
    QAction* print = nullptr;
};

class CompilationArea : public QObject, public ICompilationHost, public ICompilationSource
{
    Q_OBJECT
public:
    CompilationArea(IMainWindowServices& services, QWidget* parent);
    ~CompilationArea() override;

    VirtualStringTreeQueue& Model() { return *m_model; }
    CompilationView& View() { return *m_view; }
    DiscSpacePanel& DiscSpace() { return *m_discSpace; }
    CompilationAdder& Adder() { return *m_adder; }

    // ---- actions (captions from section 2)
    QAction* ActionRename = nullptr;
    QAction* ActionNewFolder = nullptr;
    QAction* ActionDeleteSelected = nullptr;
    QAction* ActionDeleteAll = nullptr;
    QAction* ActionSelectAll = nullptr;
    QAction* ActionCollapseAll = nullptr;
    QAction* ActionExpandAll = nullptr;
    QAction* ActionProperties = nullptr;
    QAction* ActionPaste = nullptr;
    QAction* ActionNewCompilation = nullptr;
    QAction* ActionAddFiles = nullptr;
    QAction* ActionLoadProject = nullptr;
    QAction* ActionSaveProject = nullptr;
    void SetRecordingActions(const RecordingActions& actions);

    // ---- adding
    QueueNode* AddToCompilation(const QString& path, QueueNode* parent, int64_t size);
    // Dropped, pasted or handed-over paths inside an add batch (playlists read, 2..n then 1).
    void AddDroppedPaths(const QStringList& paths);
    // The picker's choice, in order (playlists read) inside an add batch.
    void AddPickedPaths(const QStringList& paths);
    bool PasteFromClipboard();
    // Files dropped anywhere on the window (not only on the tree) are added like a drop on it.
    void AcceptFileDropsOn(QWidget& window);
    void BeginAddBatch();
    void EndAddBatch();
    bool AddBatchRunning() const { return m_batchDepth > 0; }

    // ---- editing
    bool RemoveFromCompilation(const QString& text, QueueNode* parent);
    QueueNode* CreateFolderNode(QueueNode* parent);
    void RenameFocused();
    void DeleteSelected();
    void DeleteAll();
    void NewCompilation();
    void SelectAll();
    void CollapseAll();
    void ExpandAll();
    void ShowProperties(QueueNode* node);
    void OpenAddWindow();

    // ---- projects: the volume name is the main window's box
    std::function<QString()> volumeName;
    void LoadProjectNodes(std::unique_ptr<QueueNode> root);
    void SetVolumeNameFromProject(const QString& name) { emit volumeNameLoaded(name); }

    // ---- totals
    void RefreshActions(bool quiet);
    // Medium state read from the recorder; the last one is kept while a job runs.
    void UpdateDiscSpace();
    void UpdateDiscSpace(const DiscSpaceInput& medium);
    void Retranslate();
    QString SizeStatusText() const;
    QString DurationStatusText() const;

    // ---- ICompilationHost
    const Languages& Texts() const override;
    void AddLog(const QString& text) override;
    void ShowMessage(const QString& text) override;
    bool OperationRunning() const override;
    bool ShowFolderSize() const override;
    void RequestAudioDuration(QueueNode& node, const QString& path) override;

    // ---- durations, computed off the GUI thread
    // Where durations are asked for (the program's audio module); without one the area keeps
    // a module of its own.
    void SetAudioDurations(IAudioDurations* durations);
    // Nodes still waiting for their duration.
    int PendingDurations() const { return int(m_waitingNodes.size()); }
    // Processes events (user input held back) until no node waits or the time is up.
    bool WaitForDurations(int milliseconds);

    // ---- ICompilationSource
    void ForEachNode(const std::function<void(const CompilationNode&)>& visit) const override;
    int TopLevelCount() const override;
    void AddPaths(const QStringList& paths) override;
    bool RemoveTopLevel(const QString& pathOrName) override;
    void Clear() override;

signals:
    // The first node arrived: the main window swaps the getting-started panel for the tree.
    void firstAddition();
    // Status bar panels 0 and 1, and the drop window's labels.
    void totalsChanged(const QString& sizeText, const QString& durationText);
    // While an add batch runs: the caption text; empty when it ended.
    void addBatchCaption(const QString& caption);
    // A project or New compilation set the volume name box.
    void volumeNameLoaded(const QString& name);
    // Delete all, New compilation and loading a project forget the session chosen for import.
    void importSessionForgotten();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void ApplyEditingState();
    void UpdateBatchCaption();
    bool Busy() const;
    QueueNode* FocusedNode() const;
    IAudioDurations& Durations();
    void DurationArrived(quint64 key, double seconds);
    void ForgetWaitingBelow(const QModelIndex& parent, int first, int last);
    void ShowArrivedDurations();

    IMainWindowServices& m_services;
    std::unique_ptr<VirtualStringTreeQueue> m_model;
    // The view belongs to the window that shows it, which may destroy it first.
    QPointer<CompilationView> m_view;
    DiscSpacePanel* m_discSpace = nullptr;
    std::unique_ptr<CompilationAdder> m_adder;
    RecordingActions m_recording;
    QTimer m_batchTimer;
    int m_batchDepth = 0;
    bool m_shownFirst = false;
    std::unique_ptr<DiscSpaceInput> m_lastMedium;
    // Nodes waiting for a duration, by the key their question carries: an answer finds its
    // node, or nothing when the node was removed meanwhile.
    IAudioDurations* m_durations = nullptr;
    std::unique_ptr<AudioModule> m_ownDurations;
    QHash<quint64, QueueNode*> m_waitingNodes;
    QHash<const QueueNode*, quint64> m_waitingKeys;
    quint64 m_nextDurationKey = 1;
    // Totals, actions and the disc-space panel follow the answers a few times a second.
    QTimer m_durationsShownTimer;
    QPointer<TFormProperties> m_properties;
    QPointer<TFormSelectFilesDirectories> m_addWindow;
};

// The area as the compilation source of a window that owns its source: forwards, owns nothing.
class CompilationAreaSource final : public ICompilationSource
{
public:
    explicit CompilationAreaSource(CompilationArea& area) : m_area(area) {}
    void ForEachNode(const std::function<void(const CompilationNode&)>& visit) const override
    {
        m_area.ForEachNode(visit);
    }
    int TopLevelCount() const override { return m_area.TopLevelCount(); }
    void AddPaths(const QStringList& paths) override { m_area.AddPaths(paths); }
    bool RemoveTopLevel(const QString& pathOrName) override { return m_area.RemoveTopLevel(pathOrName); }
    void Clear() override { m_area.Clear(); }

private:
    CompilationArea& m_area;
};

} // namespace quillmere
