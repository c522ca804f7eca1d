#pragma once
// TFormDiscInfo: the medium in the selected drive, whether it is erasable, and its free, used and
// total space. Made once and kept; closing only hides it.

#include "windows/DiscFigures.h"

#include <QDialog>

#include <memory>

class QPushButton;

namespace quillmere {

class IMainWindowServices;

class TFormDiscInfo : public QDialog
{
    Q_OBJECT
public:
    explicit TFormDiscInfo(IMainWindowServices& services, QWidget* parent = nullptr);
    ~TFormDiscInfo() override;

    void LoadCaptions();
    // Every value becomes "???".
    void ResetDiscInfo();
    void RefreshDiscInfo();

    // A value as shown.
    QString Value(TDiscFigureRows::Row row) const { return m_rows->Value(row); }
    QPushButton* RefreshButton() const { return m_refresh; }

private:
    IMainWindowServices& m_services;
    std::unique_ptr<TDiscFigureRows> m_rows;
    QPushButton* m_refresh;
};

} // namespace quillmere
