#pragma once
// The print window: the compilation as a styled list, shown live, printed, previewed or saved
// as HTML or PDF. The styling is kept in the print settings and stored back on closing.

#include "core/Settings.h"

#include <QDateTime>
#include <QDialog>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPrintPreviewDialog;
class QRadioButton;
class QSpinBox;
class QTextDocument;

namespace quillmere {

class ColorComboBox;
class IMainWindowServices;
class SafeTextBrowser;

class TFormPrint : public QDialog
{
    Q_OBJECT
public:
    explicit TFormPrint(IMainWindowServices& services, QWidget* parent = nullptr);
    ~TFormPrint() override;

    // The clock of the page title (tests fix it).
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Builds the page from the controls now and shows it; changes of the controls do this
    // after a short pause, so that typing stays smooth on large compilations.
    void Regenerate();
    QStringList CurrentPage() const { return m_page; }
    int GenerationCount() const { return m_generations; }
    // The live view's document (its first rows on a long list).
    QTextDocument* Document() const;
    // The whole list, as printed and saved.
    QTextDocument& FullDocument();

    // Print, preview and save; the buttons call these with the user's choices.
    void PrintTo(QPrinter& printer);
    QPrintPreviewDialog* NewPreviewDialog();
    bool SaveHtml(const QString& path);
    bool SavePdf(const QString& path);

    // The controls' values into the print settings, and the configuration saved.
    void StoreSettings();

protected:
    void done(int result) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct PartControls
    {
        QCheckBox* on = nullptr;
        ColorComboBox* color = nullptr;
        QFontComboBox* face = nullptr;
        QComboBox* size = nullptr;
        ColorComboBox* background = nullptr;
        QCheckBox* bold = nullptr;
        QCheckBox* italic = nullptr;
        QCheckBox* underline = nullptr;
        QComboBox* alignment = nullptr;
    };

    void BuildControls();
    void ApplyCaptions();
    void LoadSettings();
    SettingsRecord ControlValues() const;
    void FillSizes(PartControls& part, int size);
    void Changed();
    void Print();
    void Preview();
    void PageSetup();
    QString AskSavePath(int titleKey, const QString& filter, const QString& suggestedName);
    void StoreOnce();
    void Save();
    void SaveAsPdf();
    void Browse();
    void ReportSaveFailure(const QString& path, const QString& reason);

    IMainWindowServices& m_services;
    std::function<QDateTime()> m_clock;
    QTimer m_debounce;
    QStringList m_page;
    int m_generations = 0;
    bool m_stored = false;
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QTextDocument> m_fullDocument;

    SafeTextBrowser* m_view = nullptr;
    QLabel* m_liveNote = nullptr;
    std::array<PartControls, kPrintElementCount> m_parts{};
    QLineEdit* m_title = nullptr;
    QRadioButton* m_all = nullptr;
    QRadioButton* m_selected = nullptr;
    QSpinBox* m_border = nullptr;
    QSpinBox* m_padding = nullptr;
    QSpinBox* m_spacing = nullptr;
    ColorComboBox* m_pageColor = nullptr;
    QCheckBox* m_imageOn = nullptr;
    QLineEdit* m_imagePath = nullptr;
};

// The print command: raises the window when it is open, else opens one at the top of the
// screen, centred, and runs it modally.
void ShowPrintWindow(IMainWindowServices& services);

} // namespace quillmere
