#pragma once
// Settings page 1: autoplay, the drop window's transparency, folder sizes, the drive layer's
// order and library, automatic update.

#include "SettingsPage.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;

namespace quillmere {

class SettingsGeneralPage : public SettingsPage
{
    Q_OBJECT
public:
    SettingsGeneralPage(IMainWindowServices& services, QWidget* parent);

    void Load(const SettingsRecord& settings) override;
    bool Store(SettingsRecord& settings) override;
    void ApplyCaptions() override;

    // The bar shows 255 minus the opacity; the opacity is kept between 25 and 255.
    static int BarFromOpacity(int opacity);
    static int OpacityFromBar(int position) { return 255 - position; }

private:
    void AspiOrderClicked();

    QCheckBox* m_autoPlay;
    QLabel* m_transparencyLabel;
    QSlider* m_transparency;
    QCheckBox* m_folderSize;
    QCheckBox* m_aspiInternalFirst;
    QLabel* m_aspiLibraryLabel;
    QLineEdit* m_aspiLibrary;
    QCheckBox* m_autoUpdate;
};

} // namespace quillmere
