#pragma once
// TFormSettings: every user option on seven pages (one class each), with OK, Cancel and Apply.
// The options are copied in when the window opens and back out on OK or Apply, which then saves
// the configuration file. A language change re-translates the program at once.

#include <QDialog>
#include <QPointer>
#include <array>

class QListWidget;
class QPushButton;
class QStackedWidget;

namespace quillmere {

class IMainWindowServices;
class SettingsAudioPage;
class SettingsDataPage;
class SettingsLanguagePage;
class SettingsPage;

// The drive the data and audio pages name: its entry text and device name.
struct SettingsDrive
{
    QString name;
    QString letter;
};

class TFormSettings : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kPageCount = 7;
    enum PageNumber
    {
        kGeneralPage = 1,
        kLanguagePage,
        kDataPage,
        kDataVolumePage,
        kAudioPage,
        kAudioVolumePage,
        kWarningsPage,
    };

    TFormSettings(IMainWindowServices& services, int startPage, const SettingsDrive& drive,
                  QWidget* parent);

    void ShowSettingsPage(int page);
    // Copies every page back into the settings and saves them; false when something was refused
    // or the configuration could not be saved (the user was told).
    bool ApplySettings();
    void ApplyCaptions();

    int CurrentPage() const;
    SettingsPage* Page(int page) const;
    SettingsLanguagePage* LanguagePage() const { return m_languagePage; }
    SettingsAudioPage* AudioPage() const { return m_audioPage; }
    QListWidget* PageList() const { return m_pageList; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* ApplyButton() const { return m_apply; }

private:
    void Ok();
    void LoadPages();
    QString EntryCaption(int page) const;

    IMainWindowServices& m_services;
    QListWidget* m_pageList;
    QStackedWidget* m_stack;
    std::array<SettingsPage*, kPageCount> m_pages{};
    SettingsLanguagePage* m_languagePage;
    SettingsAudioPage* m_audioPage;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QPushButton* m_apply;
};

// One settings window at most, held in `window`: an open one is raised and keeps its page;
// otherwise a new one opens on `page` (1 general, 2 language, 4 data volume name, ...), at the
// top of the screen, centred, modal to the main window.
TFormSettings* OpenSettingsWindow(QPointer<TFormSettings>& window, IMainWindowServices& services,
                                  int page, const SettingsDrive& drive);

} // namespace quillmere
