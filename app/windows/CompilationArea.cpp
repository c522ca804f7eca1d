#include "CompilationArea.h"

#include "BusyCursor.h"
#include "CompilationView.h"
#include "Confirmations.h"
#include "DiscSpacePanel.h"
#include "FormProperties.h"
#include "FormSelectFilesDirectories.h"
#include "JobState.h"
#include "MainWindowServices.h"
#include "UserDialogs.h"
#include "flows/ProjectFlow.h"
#include "audio/AudioModule.h"
#include "core/Languages.h"
#include "core/TextHelpers.h"
#include "model/CompilationAdder.h"
#include "model/CompilationModel.h"
#include "model/DiscSpace.h"
#include "model/NameRules.h"
#include "model/NodeDetails.h"
#include "recorder/VrexBurnerPro.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QClipboard>
#include <QDropEvent>
#include <QDateTime>
#include <QHeaderView>
#include <QMimeData>
#include <QUrl>
#include <unordered_set>

namespace quillmere {

CompilationArea::CompilationArea(IMainWindowServices& services, QWidget* parent)
    : QObject(parent), m_services(services)
{
    m_model = std::make_unique<VirtualStringTreeQueue>(*this);
    m_adder = std::make_unique<CompilationAdder>(*m_model, *this);
    m_adder->SetEventPump([] {
        // Timers and painting go on; clicks and keys wait until the batch is over.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    m_view = new CompilationView(parent);
    m_view->SetCompilationModel(m_model.get());
    m_discSpace = new DiscSpacePanel(parent);
    CreateActions();
    m_view->RestoreHeaderLayout(m_services.Settings().QueueHeaderLayout);

    connect(m_model.get(), &VirtualStringTreeQueue::filesDropped, this,
            [this](const QStringList& paths) {
                AddDroppedPaths(paths);
                m_view->ScrollToLastVisible();
            });
    connect(m_model.get(), &VirtualStringTreeQueue::rowsInserted, this, [this] {
        if (!m_shownFirst && !m_model->IsEmpty()) {
            m_shownFirst = true;
            emit firstAddition();
        }
    });
    connect(m_model.get(), &VirtualStringTreeQueue::rowsMoved, this, [this] { RefreshActions(true); });
    connect(m_model.get(), &VirtualStringTreeQueue::rowsAboutToBeRemoved, this,
            &CompilationArea::ForgetWaitingBelow);
    connect(m_model.get(), &VirtualStringTreeQueue::modelAboutToBeReset, this, [this] {
        m_waitingNodes.clear();
        m_waitingKeys.clear();
    });
    m_durationsShownTimer.setSingleShot(true);
    m_durationsShownTimer.setInterval(200);
    connect(&m_durationsShownTimer, &QTimer::timeout, this, &CompilationArea::ShowArrivedDurations);
    connect(m_view, &CompilationView::deleteRequested, this, &CompilationArea::DeleteSelected);
    connect(m_view, &CompilationView::touched, this, [this] { RefreshActions(true); });
    connect(m_view, &CompilationView::propertiesRequested, this,
            [this](const QModelIndex& index) { ShowProperties(m_model->NodeOf(index)); });
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        m_services.SetTrayStatus(Texts().GetLangText(10, 0));
        RefreshActions(true);
    });
    connect(m_view->header(), &QHeaderView::sectionResized, this,
            [this] { m_services.Settings().QueueHeaderLayout = m_view->SaveHeaderLayout(); });
    connect(m_view->header(), &QHeaderView::sectionMoved, this,
            [this] { m_services.Settings().QueueHeaderLayout = m_view->SaveHeaderLayout(); });
    connect(&m_services.Signals(), &ServiceSignals::languageChanged, this, &CompilationArea::Retranslate);
    connect(&m_services.Job(), &JobState::busyChanged, this, [this] {
        ApplyEditingState();
        RefreshActions(true);
    });
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { ApplyEditingState(); });
    m_batchTimer.setInterval(500);
    connect(&m_batchTimer, &QTimer::timeout, this, &CompilationArea::UpdateBatchCaption);
    Retranslate();
    RefreshActions(true);
}

CompilationArea::~CompilationArea()
{
    if (m_view)
        m_view->setModel(nullptr);
}

void CompilationArea::CreateActions()
{
    auto make = [this](QAction*& action, auto slot) {
        action = new QAction(m_view);
        connect(action, &QAction::triggered, this, slot);
    };
    make(ActionRename, [this] { RenameFocused(); });
    make(ActionNewFolder, [this] { CreateFolderNode(FocusedNode()); });
    make(ActionDeleteSelected, [this] { DeleteSelected(); });
    make(ActionDeleteAll, [this] { DeleteAll(); });
    make(ActionSelectAll, [this] { SelectAll(); });
    make(ActionCollapseAll, [this] { CollapseAll(); });
    make(ActionExpandAll, [this] { ExpandAll(); });
    make(ActionProperties, [this] {
        if (QueueNode* node = FocusedNode())
            ShowProperties(node);
    });
    make(ActionPaste, [this] { PasteFromClipboard(); });
    make(ActionNewCompilation, [this] { NewCompilation(); });
    make(ActionAddFiles, [this] { OpenAddWindow(); });
    make(ActionLoadProject, [this] { AskAndLoadProject(*this, m_services); });
    make(ActionSaveProject, [this] { AskAndSaveProject(*this, m_services); });
    ActionDeleteSelected->setShortcut(QKeySequence::Delete);
    ActionDeleteSelected->setShortcutContext(Qt::WidgetShortcut);
    ActionPaste->setShortcut(QKeySequence::Paste);
    ActionPaste->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    ActionRename->setShortcut(QKeySequence(Qt::Key_F2));
    ActionRename->setShortcutContext(Qt::WidgetShortcut);
    // The tree's context menu.
    m_view->addActions({ActionNewFolder, ActionRename, ActionDeleteSelected, ActionDeleteAll,
                        ActionSelectAll, ActionCollapseAll, ActionExpandAll, ActionPaste,
                        ActionProperties});
}

void CompilationArea::SetRecordingActions(const RecordingActions& actions)
{
    m_recording = actions;
    RefreshActions(true);
}

void CompilationArea::Retranslate()
{
    const Languages& t = Texts();
    const auto set = [](QAction* action, const QString& caption, const QString& hint) {
        action->setText(caption);
        action->setToolTip(hint);
        action->setStatusTip(hint);
    };
    set(ActionRename, t.GetLangText(2, 2), t.GetLangText(2, 3));
    set(ActionNewFolder, t.GetLangText(2, 4), t.GetLangText(2, 5));
    set(ActionDeleteSelected, t.GetLangText(2, 6), t.GetLangText(2, 7));
    set(ActionDeleteAll, t.GetLangText(2, 8), t.GetLangText(2, 9));
    set(ActionCollapseAll, t.GetLangText(2, 10), t.GetLangText(2, 11));
    set(ActionProperties, t.GetLangText(2, 12), t.GetLangText(2, 13));
    set(ActionSelectAll, t.GetLangText(2, 30), t.GetLangText(2, 31));
    set(ActionAddFiles, t.GetLangText(2, 34), t.GetLangText(2, 35));
    set(ActionExpandAll, t.GetLangText(2, 56), t.GetLangText(2, 57));
    set(ActionNewCompilation, t.GetLangText(2, 70), t.GetLangText(2, 71));
    set(ActionPaste, t.GetLangText(2, 85), t.GetLangText(2, 86));
    set(ActionLoadProject, t.GetLangText(2, 89), t.GetLangText(2, 90));
    set(ActionSaveProject, t.GetLangText(2, 91), t.GetLangText(2, 92));
    m_view->setAccessibleName(t.GetLangText(4, 12));
    m_view->setAccessibleDescription(t.GetLangText(4, 11));
    m_discSpace->setAccessibleName(t.GetLangText(27, 32));
    m_model->Retranslate();
    RefreshActions(true);
    UpdateDiscSpace();
}

// ---- host

const Languages& CompilationArea::Texts() const
{
    return m_services.Langs();
}

void CompilationArea::AddLog(const QString& text)
{
    m_services.AddLog(text, false, true);
}

void CompilationArea::ShowMessage(const QString& text)
{
    m_services.ShowMain();
    if (QWidget* main = m_services.MainWidget()) {
        main->raise();
        main->activateWindow();
    }
    m_services.Dialogs().ShowMessage(m_services.MainWidget(), MessageKind::Warning,
                                     QApplication::applicationDisplayName(), text);
}

bool CompilationArea::OperationRunning() const
{
    return m_services.Job().Busy();
}

bool CompilationArea::ShowFolderSize() const
{
    return m_services.Settings().ShowFolderSize;
}

// ---- durations

void CompilationArea::SetAudioDurations(IAudioDurations* durations)
{
    m_durations = durations;
}

IAudioDurations& CompilationArea::Durations()
{
    if (m_durations)
        return *m_durations;
    if (!m_ownDurations)
        m_ownDurations = std::make_unique<AudioModule>(m_services.EventSink());
    return *m_ownDurations;
}

void CompilationArea::RequestAudioDuration(QueueNode& node, const QString& path)
{
    node.data.IsAudio = false;
    node.data.Duration = -1;
    const quint64 key = m_nextDurationKey++;
    m_waitingNodes.insert(key, &node);
    m_waitingKeys.insert(&node, key);
    Durations().RequestDuration(path, this,
                                [this, key](double seconds) { DurationArrived(key, seconds); });
}

void CompilationArea::DurationArrived(quint64 key, double seconds)
{
    QueueNode* node = m_waitingNodes.take(key);
    if (!node)
        return; // removed while its duration was computed
    m_waitingKeys.remove(node);
    node->data.IsAudio = seconds > -1;
    node->data.Duration = node->data.IsAudio ? seconds : -1;
    if (!node->data.IsAudio)
        return;
    // A node of a folder still being listed is shown with its duration when the folder joins.
    if (m_model->ContainsNode(node)) {
        const QModelIndex size = m_model->IndexOf(node, VirtualStringTreeQueue::kColumnSize);
        emit m_model->dataChanged(size, size, {Qt::DisplayRole});
    }
    if (!m_durationsShownTimer.isActive())
        m_durationsShownTimer.start();
}

void CompilationArea::ForgetWaitingBelow(const QModelIndex& parent, int first, int last)
{
    if (m_waitingNodes.isEmpty())
        return;
    const QueueNode* owner = m_model->NodeOf(parent);
    auto forget = [this](const QueueNode& node) {
        const auto found = m_waitingKeys.find(&node);
        if (found == m_waitingKeys.end())
            return;
        m_waitingNodes.remove(found.value());
        m_waitingKeys.erase(found);
    };
    for (int row = first; row <= last && size_t(row) < owner->children.size(); ++row) {
        const QueueNode& removed = *owner->children[size_t(row)];
        forget(removed);
        ForEachBelow(removed, forget);
    }
}

void CompilationArea::ShowArrivedDurations()
{
    RefreshActions(true);
    // The medium has not changed for an answer: no drive command, the last state is shown.
    if (m_lastMedium)
        UpdateDiscSpace(*m_lastMedium);
    else
        UpdateDiscSpace();
    emit totalsChanged(SizeStatusText(), DurationStatusText());
}

bool CompilationArea::WaitForDurations(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!m_waitingNodes.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                            QEventLoop::WaitForMoreEvents,
                                        50);
    if (m_durationsShownTimer.isActive()) {
        m_durationsShownTimer.stop();
        ShowArrivedDurations();
    }
    return m_waitingNodes.isEmpty();
}

bool CompilationArea::Busy() const
{
    return OperationRunning() || m_batchDepth > 0;
}

QueueNode* CompilationArea::FocusedNode() const
{
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? m_model->NodeOf(current) : nullptr;
}

// ---- adding

QueueNode* CompilationArea::AddToCompilation(const QString& path, QueueNode* parent, int64_t size)
{
    if (OperationRunning())
        return nullptr;
    return m_adder->AddToCompilation(path, parent, size);
}

void CompilationArea::BeginAddBatch()
{
    if (m_batchDepth++ > 0)
        return;
    m_adder->ResetCounters();
    m_model->SetAddBatchRunning(true);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ApplyEditingState();
    m_batchTimer.start();
}

void CompilationArea::EndAddBatch()
{
    if (m_batchDepth == 0 || --m_batchDepth > 0)
        return;
    UpdateBatchCaption();
    m_batchTimer.stop();
    m_model->SetAddBatchRunning(false);
    QGuiApplication::restoreOverrideCursor();
    emit addBatchCaption(QString());
    ApplyEditingState();
    RefreshActions(true);
}

void CompilationArea::UpdateBatchCaption()
{
    emit addBatchCaption(Texts().GetLangTextWith(
        11, 6, {{"<#filesdirectories>", QString::number(m_adder->Files() + m_adder->Folders())}}));
}

void CompilationArea::AcceptFileDropsOn(QWidget& window)
{
    window.setAcceptDrops(true);
    window.installEventFilter(this);
}

bool CompilationArea::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove
        && event->type() != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    auto* drop = static_cast<QDropEvent*>(event);
    const QMimeData* data = drop->mimeData();
    if (!data || !data->hasUrls() || Busy())
        return QObject::eventFilter(watched, event);
    if (event->type() != QEvent::Drop) {
        drop->acceptProposedAction();
        return true;
    }
    const QStringList paths = LocalPathsOf(data->urls(), *this);
    drop->acceptProposedAction();
    AddDroppedPaths(paths);
    m_view->ScrollToLastVisible();
    return true;
}

void CompilationArea::AddDroppedPaths(const QStringList& paths)
{
    if (OperationRunning() || AddBatchRunning() || paths.isEmpty())
        return;
    BeginAddBatch();
    m_adder->AddPaths(paths);
    EndAddBatch();
    RefreshActions(false);
}

void CompilationArea::AddPickedPaths(const QStringList& paths)
{
    if (OperationRunning() || AddBatchRunning() || paths.isEmpty())
        return;
    BeginAddBatch();
    if (!m_adder->AddListOrPlaylists(paths))
        for (const QString& path : paths)
            m_adder->AddToCompilation(path, nullptr, -1);
    EndAddBatch();
    RefreshActions(false);
}

bool CompilationArea::PasteFromClipboard()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || Busy())
        return false;
    QStringList paths;
    QList<QUrl> urls = data->urls();
    if (urls.isEmpty() && data->hasFormat(QStringLiteral("x-special/gnome-copied-files"))) {
        // "copy" or "cut", then one URL a line.
        const QList<QByteArray> lines = data->data(QStringLiteral("x-special/gnome-copied-files")).split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i)
            if (!lines[i].trimmed().isEmpty())
                urls.push_back(QUrl::fromEncoded(lines[i].trimmed()));
    }
    paths = LocalPathsOf(urls, *this);
    if (paths.isEmpty())
        return false;
    AddDroppedPaths(paths);
    m_view->ScrollToLastVisible();
    return true;
}

// ---- editing

bool CompilationArea::RemoveFromCompilation(const QString& text, QueueNode* parent)
{
    if (Busy())
        return false;
    QueueNode& owner = parent ? *parent : m_model->Root();
    for (const auto& child : owner.children) {
        if (SourcePath(*child).compare(text, Qt::CaseInsensitive) == 0
            || child->data.Name.compare(text, Qt::CaseInsensitive) == 0) {
            m_model->Remove(child.get());
            return true;
        }
    }
    return false;
}

QueueNode* CompilationArea::CreateFolderNode(QueueNode* parent)
{
    if (Busy())
        return nullptr;
    QueueNode* target = parent ? parent : &m_model->Root();
    if (!target->data.IsFolder)
        target = target->parent ? target->parent : &m_model->Root();
    QString name;
    if (!m_services.Dialogs().InputText(m_services.MainWidget(), Texts().GetLangText(1, 3),
                                        Texts().GetLangText(1, 4), name))
        return nullptr;
    name = name.trimmed();
    if (name.isEmpty())
        return nullptr;
    name = ReplaceForbiddenCharacters(CutAtCharacter(name, kMaxDiscNameLength));
    // The backslash is the engine's separator: it went to "_" above, so check the typed text.
    if (!IsValidName(name)) {
        ShowMessage(Texts().GetLangTextWith(1, 0, {{"<#value>", name}}));
        return nullptr;
    }
    if (NameExists(name, *target)) {
        ShowMessage(Texts().GetLangTextWith(1, 1, {{"<#value>", name}}));
        return nullptr;
    }
    auto node = std::make_unique<QueueNode>();
    node->data.Name = name;
    node->data.IsFolder = true;
    node->data.Attributes = kAttributeFolder;
    node->data.Modified = DaysSince1899(QDateTime::currentDateTime());
    node->data.TypeName = FolderTypeName();
    node->data.DetailsLoaded = true;
    QueueNode* added = m_model->Insert(target, std::move(node));
    RefreshActions(true);
    return added;
}

void CompilationArea::RenameFocused()
{
    const QModelIndex current = m_view->currentIndex();
    if (current.isValid() && !Busy())
        m_view->edit(current.siblingAtColumn(VirtualStringTreeQueue::kColumnName));
}

void CompilationArea::DeleteSelected()
{
    if (Busy())
        return;
    const std::vector<QueueNode*> selected =
        m_model->NodesInTreeOrder(m_view->selectionModel()->selectedRows());
    if (selected.empty())
        return;
    if (!ConfirmAction(m_services.Dialogs(), m_services.MainWidget(), Texts(),
                       m_services.Settings().Confirmations[kConfirmDeleteSelected],
                       kConfirmDeleteSelected))
        return;
    // A node below another selected node goes with it: only the uppermost ones are removed,
    // and which they are is settled before anything is freed.
    const std::unordered_set<const QueueNode*> chosen(selected.begin(), selected.end());
    std::vector<QueueNode*> uppermost;
    for (QueueNode* node : selected) {
        bool below = false;
        for (const QueueNode* up = node->parent; up && !below; up = up->parent)
            below = chosen.count(up) > 0;
        if (!below)
            uppermost.push_back(node);
    }
    for (QueueNode* node : uppermost)
        m_model->Remove(node);
    RefreshActions(false);
}

void CompilationArea::DeleteAll()
{
    if (Busy() || m_model->IsEmpty())
        return;
    if (!ConfirmAction(m_services.Dialogs(), m_services.MainWidget(), Texts(),
                       m_services.Settings().Confirmations[kConfirmDeleteAll], kConfirmDeleteAll))
        return;
    m_model->Clear();
    emit importSessionForgotten();
    RefreshActions(false);
}

void CompilationArea::NewCompilation()
{
    if (Busy())
        return;
    if (!ConfirmAction(m_services.Dialogs(), m_services.MainWidget(), Texts(),
                       m_services.Settings().Confirmations[kConfirmNewCompilation],
                       kConfirmNewCompilation))
        return;
    m_model->Clear();
    emit importSessionForgotten();
    emit volumeNameLoaded(QString());
    RefreshActions(false);
}

void CompilationArea::SelectAll()
{
    m_view->selectAll();
}

void CompilationArea::CollapseAll()
{
    m_view->collapseAll();
}

void CompilationArea::ExpandAll()
{
    m_view->expandAll();
}

void CompilationArea::ShowProperties(QueueNode* node)
{
    if (!node || node == &m_model->Root())
        return;
    m_model->LoadNodeDetails(*node);
    if (m_properties)
        m_properties->close();
    m_properties = new TFormProperties(m_services, *m_model, *node, m_services.MainWidget());
    m_properties->show();
}

void CompilationArea::OpenAddWindow()
{
    if (Busy())
        return;
    if (!m_addWindow)
        m_addWindow = new TFormSelectFilesDirectories(m_services, *this, m_services.MainWidget());
    m_addWindow->Open();
}

// ---- state of the actions and totals

void CompilationArea::ApplyEditingState()
{
    // While a batch fills the tree or a job runs, nothing may change what is being filled.
    const bool editable = !Busy();
    m_view->setDragDropMode(editable ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
    m_view->setEditTriggers(editable ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                                     : QAbstractItemView::NoEditTriggers);
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    const bool clipboardHasFiles =
        clip && (clip->hasUrls() || clip->hasFormat(QStringLiteral("x-special/gnome-copied-files")));
    ActionPaste->setEnabled(editable && clipboardHasFiles);
    ActionNewCompilation->setEnabled(editable);
    ActionLoadProject->setEnabled(editable);
    ActionAddFiles->setEnabled(editable);
}

void CompilationArea::RefreshActions(bool quiet)
{
    const Languages& t = Texts();
    const bool hasNodes = !m_model->IsEmpty();
    const bool hasFile = hasNodes && m_model->HasFile();
    const bool focused = m_view->currentIndex().isValid();
    const bool selection = m_view->selectionModel()->hasSelection();
    const bool audio = hasFile && m_model->HasAudio();
    const bool editable = !Busy();
    auto enable = [](QAction* action, bool on) {
        if (action)
            action->setEnabled(on);
    };
    if (hasFile) {
        enable(ActionRename, focused && editable);
        enable(ActionProperties, focused);
        enable(ActionDeleteSelected, (focused || selection) && editable);
        enable(ActionDeleteAll, editable);
        enable(ActionSelectAll, true);
        enable(ActionCollapseAll, true);
        enable(ActionExpandAll, true);
        enable(ActionSaveProject, true);
        enable(m_recording.burn, !OperationRunning());
        enable(m_recording.saveImage, !OperationRunning());
        enable(m_recording.print, true);
    } else {
        for (QAction* action : {ActionRename, ActionProperties, ActionDeleteSelected, ActionDeleteAll,
                                ActionSelectAll, ActionCollapseAll, ActionExpandAll, ActionSaveProject,
                                m_recording.burn, m_recording.saveImage, m_recording.print})
            enable(action, false);
    }
    enable(ActionNewFolder, editable);
    enable(m_recording.burnAudio, audio && !OperationRunning());
    if (m_recording.burn) {
        m_recording.burn->setText(audio ? t.GetLangText(2, 78) : t.GetLangText(2, 14));
        m_recording.burn->setToolTip(audio ? t.GetLangText(2, 79) : t.GetLangText(2, 15));
    }
    if (quiet)
        return;
    AddLog(t.GetLangTextWith(11, 32, {{"<#filesdirectories>", QString::number(m_model->NodeCount())}}));
    AddLog(t.GetLangTextWith(11, 31, SizeTexts(m_model->TotalSize())));
    if (audio)
        AddLog(t.GetLangTextWith(11, 33, DurationTexts(m_model->TotalDuration())));
    UpdateDiscSpace();
    emit totalsChanged(SizeStatusText(), DurationStatusText());
}

QString CompilationArea::SizeStatusText() const
{
    return Texts().GetLangTextWith(15, 0, SizeTexts(m_model->TotalSize()));
}

QString CompilationArea::DurationStatusText() const
{
    if (m_model->HasAudio())
        return Texts().GetLangTextWith(15, 1, DurationTexts(m_model->TotalDuration()));
    return Texts().GetLangText(15, 2);
}

void CompilationArea::UpdateDiscSpace()
{
    // No drive command while a job owns the drive: the last state stays.
    if (!m_lastMedium || !OperationRunning()) {
        DiscSpaceInput medium;
        recorder::TVrexBurnerPro& burner = m_services.VrexBurner();
        if (burner.GetDriveCount() > 0) {
            for (uint8_t number = 21; number <= 32; ++number)
                medium.capabilities[number] = burner.GetCapability(number) != 0;
            // A changed disc answers the first command with a unit attention; ask once more.
            if (burner.TestUnitReady() || burner.TestUnitReady()) {
                medium.mediumType = int(burner.MediumType());
                medium.freeBlocks = burner.IsDiscWritable() ? burner.GetFreeBlocks() : 0;
                medium.medium = medium.freeBlocks > 0 ? MediumState::Writable : MediumState::NotWritable;
            }
        }
        m_lastMedium = std::make_unique<DiscSpaceInput>(medium);
    }
    UpdateDiscSpace(*m_lastMedium);
}

void CompilationArea::UpdateDiscSpace(const DiscSpaceInput& medium)
{
    DiscSpaceInput input = medium;
    input.sizeBytes = m_model->TotalSize();
    input.durationSeconds = m_model->TotalDuration();
    input.files = m_adder->Files();
    input.folders = m_adder->Folders();
    m_discSpace->Show(ComputeDiscSpace(input, Texts()));
}

// ---- the compilation as the other windows and flows read it

void CompilationArea::ForEachNode(const std::function<void(const CompilationNode&)>& visit) const
{
    const QItemSelectionModel* selection = m_view->selectionModel();
    struct Step
    {
        const QueueNode* node;
        int depth;
    };
    std::vector<Step> stack;
    const QueueNode& root = m_model->Root();
    for (auto it = root.children.rbegin(); it != root.children.rend(); ++it)
        stack.push_back({it->get(), 0});
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        CompilationNode visited;
        // Entries of added folders get their path filled in for the call.
        QueueNodeData withPath;
        if (step.node->pathFromParent) {
            withPath = step.node->data;
            withPath.Path = SourcePath(*step.node);
            visited.data = &withPath;
        } else {
            visited.data = &step.node->data;
        }
        visited.depth = step.depth;
        visited.selected = selection->isRowSelected(step.node->row, m_model->IndexOf(step.node->parent));
        visit(visited);
        for (auto it = step.node->children.rbegin(); it != step.node->children.rend(); ++it)
            stack.push_back({it->get(), step.depth + 1});
    }
}

int CompilationArea::TopLevelCount() const
{
    return int(m_model->Root().children.size());
}

void CompilationArea::AddPaths(const QStringList& paths)
{
    if (OperationRunning())
        return;
    BeginAddBatch();
    for (const QString& path : paths)
        m_adder->AddToCompilation(path, nullptr, -1);
    EndAddBatch();
    m_view->ScrollToLastVisible();
    RefreshActions(false);
}

bool CompilationArea::RemoveTopLevel(const QString& pathOrName)
{
    const bool removed = RemoveFromCompilation(pathOrName, nullptr);
    if (removed)
        RefreshActions(false);
    return removed;
}

void CompilationArea::LoadProjectNodes(std::unique_ptr<QueueNode> root)
{
    m_model->Reset(std::move(root));
    if (!m_shownFirst && !m_model->IsEmpty()) {
        m_shownFirst = true;
        emit firstAddition();
    }
    emit importSessionForgotten();
    RefreshActions(false);
}

void CompilationArea::Clear()
{
    if (Busy())
        return;
    m_model->Clear();
    RefreshActions(true);
}

} // namespace quillmere
