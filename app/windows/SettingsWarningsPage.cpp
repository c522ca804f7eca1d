#include "SettingsWarningsPage.h"

#include "MainWindowServices.h"
#include "PlainText.h"
#include "core/Languages.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quillmere {

namespace {

// The entry number of each row, 1 to 12, in the order of the confirmation questions.
constexpr int kEntryRole = Qt::UserRole;

} // namespace

SettingsWarningsPage::SettingsWarningsPage(IMainWindowServices& services, QWidget* parent)
    : SettingsPage(7, services, parent)
{
    setObjectName(QStringLiteral("PanelWarningMessages"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("VirtualStringTreeWarningMessages"));
    m_list->setColumnCount(1);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setWordWrap(false);
    // Long questions scroll rather than being cut off.
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    for (size_t entry = 0; entry < kConfirmationCount; ++entry) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setData(0, kEntryRole, int(entry) + 1);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(0, Qt::Checked);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    ApplyCaptions();
}

void SettingsWarningsPage::Load(const SettingsRecord& settings)
{
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        const size_t entry = size_t(item->data(0, kEntryRole).toInt() - 1);
        item->setCheckState(0, settings.Confirmations[entry].DontAsk ? Qt::Unchecked : Qt::Checked);
    }
}

bool SettingsWarningsPage::Store(SettingsRecord& settings)
{
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        const size_t entry = size_t(item->data(0, kEntryRole).toInt() - 1);
        settings.Confirmations[entry].DontAsk = item->checkState(0) != Qt::Checked;
    }
    return true;
}

void SettingsWarningsPage::ApplyCaptions()
{
    const Languages& texts = Texts();
    m_list->setHeaderLabels({texts.GetLangText(3, 72)});
    m_list->setToolTip(PlainToolTip(texts.GetLangText(3, 73)));
    m_list->setAccessibleName(texts.GetLangText(3, 72));
    m_list->setAccessibleDescription(texts.GetLangText(3, 73));
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        const size_t entry = size_t(item->data(0, kEntryRole).toInt() - 1);
        QString question = texts.GetLangText(17, kConfirmationTexts[entry].textKey);
        question.replace(u'\r', u' ').replace(u'\n', u' ');
        item->setText(0, question);
        item->setToolTip(0, PlainToolTip(question));
    }
}

} // namespace quillmere
