#pragma once
// The toolbar customisation: the hidden buttons on the left, the shown ones on the right in
// their order. Every change is written to the ToolbarButtons text and applied at once.

#include <QDialog>
#include <QString>
#include <functional>

class QListWidget;
class QListWidgetItem;

namespace quillmere {

class Languages;
class MainToolbar;

class TFormCustomizeEasyToolbar : public QDialog
{
    Q_OBJECT
public:
    // `toolbarButtons` is the setting (changed in place); `apply` arranges the toolbar from it;
    // Reset goes back to `defaultLayout`.
    TFormCustomizeEasyToolbar(const Languages& languages, const MainToolbar& toolbar, QString& toolbarButtons,
                              QString defaultLayout, std::function<void()> apply, QWidget* parent = nullptr);

    QListWidget* Available() const { return m_available; }
    QListWidget* Current() const { return m_current; }

    void AddFocused();
    void RemoveFocused();
    void Reset();

private:
    void Fill();
    QListWidgetItem* NewItem(int tag) const;
    // Moves the focused entry of `from` after the focused entry of `to` (or to its end).
    void MoveFocused(QListWidget* from, QListWidget* to);
    void Changed();

    const MainToolbar& m_toolbar;
    QString& m_toolbarButtons;
    QString m_defaultLayout;
    std::function<void()> m_apply;
    QListWidget* m_available = nullptr;
    QListWidget* m_current = nullptr;
};

} // namespace quillmere
