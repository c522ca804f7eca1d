#include "CustomizeToolbarWindow.h"

#include "MainToolbar.h"
#include "core/Languages.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace quillmere {
namespace {

constexpr int kRowHeight = 34;
constexpr int kTagRole = Qt::UserRole;

QListWidget* NewList(const char* name, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setIconSize(QSize(24, 24));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

} // namespace

TFormCustomizeEasyToolbar::TFormCustomizeEasyToolbar(const Languages& languages, const MainToolbar& toolbar,
                                                     QString& toolbarButtons, QString defaultLayout,
                                                     std::function<void()> apply, QWidget* parent)
    : QDialog(parent), m_toolbar(toolbar), m_toolbarButtons(toolbarButtons),
      m_defaultLayout(std::move(defaultLayout)), m_apply(std::move(apply))
{
    setObjectName(QStringLiteral("FormCustomizeEasyToolbar"));
    setModal(true);
    setWindowTitle(languages.GetLangText(25, 0));
    auto* grid = new QGridLayout(this);
    m_available = NewList("ListBoxAvailable", this);
    m_current = NewList("ListBoxCurrent", this);
    m_current->setDragDropMode(QAbstractItemView::InternalMove);
    m_current->setDefaultDropAction(Qt::MoveAction);
    const auto label = [&](int key, QWidget* buddy) {
        auto* l = new QLabel(languages.GetLangText(25, key), this);
        l->setBuddy(buddy);
        buddy->setAccessibleName(languages.GetLangText(25, key));
        return l;
    };
    grid->addWidget(label(1, m_available), 0, 0);
    grid->addWidget(label(2, m_current), 0, 2);
    grid->addWidget(m_available, 1, 0, 4, 1);
    grid->addWidget(m_current, 1, 2, 4, 1);
    const auto button = [&](const char* name, int key, int row, int column, auto slot) {
        auto* b = new QPushButton(languages.GetLangText(25, key), this);
        b->setObjectName(QLatin1String(name));
        b->setAccessibleName(b->text());
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        grid->addWidget(b, row, column);
    };
    button("ButtonAdd", 3, 1, 1, [this] { AddFocused(); });
    button("ButtonRemove", 4, 2, 1, [this] { RemoveFocused(); });
    button("ButtonReset", 6, 3, 1, [this] { Reset(); });
    button("ButtonClose", 5, 5, 2, [this] { accept(); });
    connect(m_available, &QListWidget::itemDoubleClicked, this, [this] { AddFocused(); });
    connect(m_current, &QListWidget::itemDoubleClicked, this, [this] { RemoveFocused(); });
    // A drag within the current list reorders the toolbar.
    connect(m_current->model(), &QAbstractItemModel::rowsMoved, this, [this] { Changed(); });
    Fill();
    resize(520, 420);
}

QListWidgetItem* TFormCustomizeEasyToolbar::NewItem(int tag) const
{
    QAction* action = m_toolbar.ButtonAction(tag);
    auto* item = new QListWidgetItem(action->icon(), action->text().remove(u'&'));
    item->setData(kTagRole, tag);
    item->setSizeHint(QSize(0, kRowHeight));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    return item;
}

void TFormCustomizeEasyToolbar::Fill()
{
    m_available->clear();
    m_current->clear();
    const QList<int> all = m_toolbar.AllTags();
    const QList<int> shown = ParseToolbarButtons(m_toolbarButtons, all);
    for (int tag : shown)
        m_current->addItem(NewItem(tag));
    for (int tag : all)
        if (!shown.contains(tag))
            m_available->addItem(NewItem(tag));
}

void TFormCustomizeEasyToolbar::MoveFocused(QListWidget* from, QListWidget* to)
{
    QListWidgetItem* item = from->currentItem();
    if (!item || !item->isSelected())
        return;
    const int target = to->currentItem() && to->currentItem()->isSelected() ? to->currentRow() + 1 : to->count();
    QListWidgetItem* moved = from->takeItem(from->row(item));
    to->insertItem(target, moved);
    to->setCurrentItem(moved);
    Changed();
}

void TFormCustomizeEasyToolbar::AddFocused()
{
    MoveFocused(m_available, m_current);
}

void TFormCustomizeEasyToolbar::RemoveFocused()
{
    MoveFocused(m_current, m_available);
}

void TFormCustomizeEasyToolbar::Changed()
{
    QStringList tags;
    for (int row = 0; row < m_current->count(); ++row)
        tags << QString::number(m_current->item(row)->data(kTagRole).toInt());
    m_toolbarButtons = tags.join(u';');
    m_apply();
}

void TFormCustomizeEasyToolbar::Reset()
{
    m_toolbarButtons = m_defaultLayout;
    m_apply();
    Fill();
}

} // namespace quillmere
