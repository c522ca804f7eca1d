#pragma once
// TFormSessions: the sessions already on a multisession disc, and the choice of the one whose
// files the next data recording takes over. Shown modally, once per use.

#include "windows/DiscFigures.h"

#include <QDialog>

#include <memory>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quillmere {

class IMainWindowServices;

class TFormSessions : public QDialog
{
    Q_OBJECT
public:
    explicit TFormSessions(IMainWindowServices& services, QWidget* parent = nullptr);
    ~TFormSessions() override;

    void RefreshSessionInfo();
    // The import button: the focused session is chosen; the window stays open.
    bool ImportSelected();

    QTreeWidget* SessionList() const { return m_sessions; }
    QPushButton* ImportButton() const { return m_import; }
    QPushButton* RefreshButton() const { return m_refresh; }
    // A value as shown.
    QString Value(TDiscFigureRows::Row row) const { return m_rows->Value(row); }

signals:
    void sessionChosen(int session);

private:
    void LoadCaptions();
    void Activated(QTreeWidgetItem* item);

    IMainWindowServices& m_services;
    std::unique_ptr<TDiscFigureRows> m_rows;
    QPushButton* m_import;
    QPushButton* m_refresh;
    QTreeWidget* m_sessions;
};

} // namespace quillmere
