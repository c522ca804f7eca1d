#pragma once
// Settings page 7: every confirmation question that can be switched off, checked when it is
// asked.

#include "SettingsPage.h"

class QTreeWidget;

namespace quillmere {

class SettingsWarningsPage : public SettingsPage
{
    Q_OBJECT
public:
    SettingsWarningsPage(IMainWindowServices& services, QWidget* parent);

    void Load(const SettingsRecord& settings) override;
    bool Store(SettingsRecord& settings) override;
    void ApplyCaptions() override;

    QTreeWidget* List() const { return m_list; }

private:
    QTreeWidget* m_list;
};

} // namespace quillmere
