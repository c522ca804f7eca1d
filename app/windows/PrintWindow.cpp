#include "PrintWindow.h"

#include "ColorComboBox.h"
#include "LanguageFolder.h"
#include "MainWindowServices.h"
#include "PlainText.h"
#include "PrintPage.h"
#include "SafeTextBrowser.h"
#include "UserDialogs.h"
#include "core/Languages.h"
#include "core/TableFile.h"
#include "core/TextHelpers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTextDocument>
#include <QVBoxLayout>

namespace quillmere {
namespace {

constexpr int kDebounceMs = 150;
// Rows of the live view: a long list lays out slowly, and the view is there for the styling.
// Printing and saving always take the whole list.
constexpr int kLiveViewRows = 2000;
const std::array<const char*, kPrintElementCount> kPartNames{
    "Title", "Name", "Path", "SizeDuration", "Type", "Modified", "Attributes"};
// Captions of the parts' check boxes (section 26).
constexpr std::array<int, kPrintElementCount> kPartCaptionKeys{13, 14, 15, 32, 33, 34, 35};

// The page's document: it shows the one background picture the window checked, and loads
// nothing else.
class PrintDocument final : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;
    void SetImage(const QUrl& url)
    {
        if (url == m_url)
            return;
        m_url = url;
        m_image = url.isValid() ? QImageReader(url.toLocalFile()).read() : QImage();
        if (m_image.isNull())
            m_url.clear();
    }
    const QUrl& ImageUrl() const { return m_url; }

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (type == QTextDocument::ImageResource && m_url.isValid() && name == m_url)
            return m_image;
        return {};
    }

private:
    QUrl m_url;
    QImage m_image;
};

QPointer<TFormPrint>& OpenPrintWindow()
{
    static QPointer<TFormPrint> window;
    return window;
}

} // namespace

TFormPrint::TFormPrint(IMainWindowServices& services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_services(services), m_clock([] { return QDateTime::currentDateTime(); })
{
    setObjectName(QStringLiteral("FormPrint"));
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(kDebounceMs);
    connect(&m_debounce, &QTimer::timeout, this, &TFormPrint::Regenerate);
    BuildControls();
    ApplyCaptions();
    LoadSettings();
    resize(792, 566);
    Regenerate();
}

TFormPrint::~TFormPrint() = default;

QTextDocument* TFormPrint::Document() const
{
    return m_view->document();
}

void TFormPrint::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    m_view = new SafeTextBrowser(this);
    m_view->setObjectName(QStringLiteral("WebBrowserPrint"));
    m_view->setDocument(new PrintDocument(m_view));
    m_view->SetLinkHandler([](const QUrl&) {}); // the printed list has no links to follow
    m_view->setMinimumHeight(220);
    layout->addWidget(m_view, 1);
    m_liveNote = NewPlainLabel(QString(), this);
    m_liveNote->setObjectName(QStringLiteral("LabelLiveViewRows"));
    m_liveNote->hide();
    layout->addWidget(m_liveNote);

    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    for (int column = 0; column < 9; ++column) {
        auto* header = new QLabel(this);
        header->setObjectName(QStringLiteral("LabelHeader%1").arg(column));
        grid->addWidget(header, 0, column);
    }
    for (size_t p = 0; p < kPrintElementCount; ++p) {
        const QString name = QLatin1String(kPartNames[p]);
        PartControls& part = m_parts[p];
        const int row = int(p) + 1;
        part.on = new QCheckBox(this);
        part.on->setObjectName(QStringLiteral("CheckBox") + name);
        part.color = new ColorComboBox(this);
        part.color->setObjectName(QStringLiteral("LMDColorComboBox") + name);
        part.face = new QFontComboBox(this);
        part.face->setObjectName(QStringLiteral("LMDFontComboBox") + name);
        part.size = new QComboBox(this);
        part.size->setObjectName(QStringLiteral("LMDFontSizeComboBox") + name);
        part.background = new ColorComboBox(this);
        part.background->setObjectName(QStringLiteral("LMDColorComboBox") + name + QStringLiteral("BackGround"));
        part.bold = new QCheckBox(this);
        part.bold->setObjectName(QStringLiteral("CheckBox") + name + QStringLiteral("Bold"));
        part.italic = new QCheckBox(this);
        part.italic->setObjectName(QStringLiteral("CheckBox") + name + QStringLiteral("Italic"));
        part.underline = new QCheckBox(this);
        part.underline->setObjectName(QStringLiteral("CheckBox") + name + QStringLiteral("UnderLine"));
        part.alignment = new QComboBox(this);
        part.alignment->setObjectName(QStringLiteral("ComboBoxAlignment") + name);
        int column = 0;
        for (QWidget* w : std::initializer_list<QWidget*>{part.on, part.color, part.face, part.size,
                                                          part.background, part.bold, part.italic,
                                                          part.underline, part.alignment})
            grid->addWidget(w, row, column++);

        for (QCheckBox* box : {part.on, part.bold, part.italic, part.underline})
            connect(box, &QCheckBox::toggled, this, &TFormPrint::Changed);
        for (ColorComboBox* box : {part.color, part.background})
            connect(box, &ColorComboBox::colorChanged, this, &TFormPrint::Changed);
        connect(part.face, &QFontComboBox::currentFontChanged, this, [this, &part] {
            FillSizes(part, part.size->currentText().toInt());
            Changed();
        });
        connect(part.size, &QComboBox::currentIndexChanged, this, &TFormPrint::Changed);
        connect(part.alignment, &QComboBox::currentIndexChanged, this, &TFormPrint::Changed);
    }

    auto* page = new QGridLayout;
    layout->addLayout(page);
    auto* titleLabel = new QLabel(this);
    titleLabel->setObjectName(QStringLiteral("LabelTitle"));
    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("EditTitle"));
    titleLabel->setBuddy(m_title);
    connect(m_title, &QLineEdit::textChanged, this, &TFormPrint::Changed);
    page->addWidget(titleLabel, 0, 0);
    page->addWidget(m_title, 0, 1, 1, 3);

    auto* selection = new QGroupBox(this);
    selection->setObjectName(QStringLiteral("RadioGroupSelection"));
    auto* selectionLayout = new QVBoxLayout(selection);
    m_all = new QRadioButton(selection);
    m_all->setObjectName(QStringLiteral("RadioButtonAll"));
    m_selected = new QRadioButton(selection);
    m_selected->setObjectName(QStringLiteral("RadioButtonSelected"));
    selectionLayout->addWidget(m_all);
    selectionLayout->addWidget(m_selected);
    connect(m_all, &QRadioButton::toggled, this, &TFormPrint::Changed);
    page->addWidget(selection, 0, 4, 3, 1);

    const auto spin = [&](const char* objectName, const char* labelName, int row, int column) {
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(labelName));
        auto* box = new QSpinBox(this);
        box->setObjectName(QLatin1String(objectName));
        box->setRange(0, 20);
        label->setBuddy(box);
        connect(box, &QSpinBox::valueChanged, this, &TFormPrint::Changed);
        page->addWidget(label, row, column);
        page->addWidget(box, row, column + 1);
        return box;
    };
    m_border = spin("SpinEditBorder", "LabelBorder", 1, 0);
    m_padding = spin("SpinEditPadding", "LabelPadding", 1, 2);
    m_spacing = spin("SpinEditSpacing", "LabelSpacing", 2, 0);
    auto* pageColorLabel = new QLabel(this);
    pageColorLabel->setObjectName(QStringLiteral("LabelBodyColor"));
    m_pageColor = new ColorComboBox(this);
    m_pageColor->setObjectName(QStringLiteral("LMDColorComboBoxBody"));
    pageColorLabel->setBuddy(m_pageColor);
    connect(m_pageColor, &ColorComboBox::colorChanged, this, &TFormPrint::Changed);
    page->addWidget(pageColorLabel, 2, 2);
    page->addWidget(m_pageColor, 2, 3);

    m_imageOn = new QCheckBox(this);
    m_imageOn->setObjectName(QStringLiteral("CheckBoxBackgroundImage"));
    m_imagePath = new QLineEdit(this);
    m_imagePath->setObjectName(QStringLiteral("EditBackgroundImage"));
    auto* browse = new QPushButton(this);
    browse->setObjectName(QStringLiteral("ButtonBrowse"));
    connect(m_imageOn, &QCheckBox::toggled, this, &TFormPrint::Changed);
    connect(m_imagePath, &QLineEdit::textChanged, this, &TFormPrint::Changed);
    connect(browse, &QPushButton::clicked, this, &TFormPrint::Browse);
    page->addWidget(m_imageOn, 3, 0);
    page->addWidget(m_imagePath, 3, 1, 1, 3);
    page->addWidget(browse, 3, 4);

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    const auto button = [&](const char* objectName, void (TFormPrint::*slot)()) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(objectName));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    button("ButtonPrint", &TFormPrint::Print);
    button("ButtonPrintPreview", &TFormPrint::Preview);
    button("ButtonPrintSetup", &TFormPrint::PageSetup);
    button("ButtonBackgroundOptions", &TFormPrint::PageSetup);
    button("ButtonSave", &TFormPrint::Save);
    button("ButtonSavePdf", &TFormPrint::SaveAsPdf);
}

void TFormPrint::ApplyCaptions()
{
    const Languages& l = m_services.Langs();
    const auto text = [&](const char* objectName, int key) {
        QWidget* w = findChild<QWidget*>(QLatin1String(objectName));
        const QString caption = l.GetLangText(26, key);
        if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(caption);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setText(caption);
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            group->setTitle(caption);
        w->setAccessibleName(caption);
    };
    setWindowTitle(l.GetLangText(26, 0));
    constexpr std::array<int, 9> kHeaderKeys{5, 6, 7, 8, 9, 10, 11, 12, 28};
    for (int column = 0; column < 9; ++column)
        text(QStringLiteral("LabelHeader%1").arg(column).toLatin1().constData(), kHeaderKeys[size_t(column)]);
    text("LabelTitle", 4);
    text("RadioGroupSelection", 1);
    text("RadioButtonAll", 2);
    text("RadioButtonSelected", 3);
    text("LabelBorder", 20);
    text("LabelPadding", 22);
    text("LabelSpacing", 23);
    text("LabelBodyColor", 38);
    text("CheckBoxBackgroundImage", 21);
    text("ButtonBrowse", 24);
    text("ButtonPrint", 25);
    text("ButtonPrintSetup", 26);
    text("ButtonPrintPreview", 27);
    text("ButtonSave", 37);
    text("ButtonBackgroundOptions", 39);
    text("ButtonSavePdf", 40);
    m_title->setAccessibleName(l.GetLangText(26, 4));
    m_imagePath->setAccessibleName(l.GetLangText(26, 21));
    m_border->setAccessibleName(l.GetLangText(26, 20));
    m_padding->setAccessibleName(l.GetLangText(26, 22));
    m_spacing->setAccessibleName(l.GetLangText(26, 23));
    m_pageColor->setAccessibleName(l.GetLangText(26, 38));
    m_view->setAccessibleName(l.GetLangText(26, 0));
    for (size_t p = 0; p < kPrintElementCount; ++p) {
        PartControls& part = m_parts[p];
        const QString partName = l.GetLangText(26, kPartCaptionKeys[p]);
        part.on->setText(partName);
        part.on->setAccessibleName(partName);
        const auto named = [&](QWidget* w, int key) { w->setAccessibleName(partName + QStringLiteral(": ") + l.GetLangText(26, key)); };
        named(part.color, 6);
        named(part.face, 7);
        named(part.size, 8);
        named(part.background, 9);
        named(part.bold, 10);
        named(part.italic, 11);
        named(part.underline, 12);
        named(part.alignment, 28);
        const int alignment = std::max(0, part.alignment->currentIndex());
        const QSignalBlocker block(part.alignment);
        part.alignment->clear();
        part.alignment->addItems({l.GetLangText(26, 29), l.GetLangText(26, 30), l.GetLangText(26, 31)});
        part.alignment->setCurrentIndex(alignment);
    }
}

void TFormPrint::FillSizes(PartControls& part, int size)
{
    const QSignalBlocker block(part.size);
    part.size->clear();
    QList<int> sizes = QFontDatabase::pointSizes(part.face->currentFont().family());
    if (sizes.isEmpty())
        sizes = QFontDatabase::standardSizes();
    if (size > 0 && !sizes.contains(size)) {
        sizes.append(size);
        std::sort(sizes.begin(), sizes.end());
    }
    for (int s : sizes)
        part.size->addItem(QString::number(s), s);
    part.size->setCurrentIndex(std::max(0, part.size->findData(size > 0 ? size : 8)));
}

void TFormPrint::LoadSettings()
{
    const SettingsRecord& s = m_services.Settings();
    const QString screenFace = QGuiApplication::font().family();
    for (size_t p = 0; p < kPrintElementCount; ++p) {
        const PrintElement& e = s.PrintElements[p];
        PartControls& part = m_parts[p];
        const QSignalBlocker b1(part.on), b2(part.face), b3(part.bold), b4(part.italic), b5(part.underline),
            b6(part.alignment), b7(part.color), b8(part.background);
        part.on->setChecked(e.Included);
        part.color->SetStored(e.FontColor);
        part.face->setCurrentFont(QFont(e.FontName.isEmpty() ? screenFace : e.FontName));
        FillSizes(part, e.FontSize);
        part.background->SetStored(e.Background);
        part.bold->setChecked(e.Bold);
        part.italic->setChecked(e.Italic);
        part.underline->setChecked(e.Underline);
        part.alignment->setCurrentIndex(std::clamp(e.Alignment, 0, 2));
    }
    const QSignalBlocker b1(m_title), b2(m_all), b3(m_selected), b4(m_border), b5(m_padding), b6(m_spacing),
        b7(m_pageColor), b8(m_imageOn), b9(m_imagePath);
    m_title->setText(s.PrintTitleText);
    (s.PrintSelection == 1 ? m_selected : m_all)->setChecked(true);
    m_border->setValue(s.PrintCellBorder);
    m_padding->setValue(s.PrintCellPadding);
    m_spacing->setValue(s.PrintCellSpacing);
    m_pageColor->SetStored(s.PrintPageBackground);
    m_imagePath->setText(s.PrintBackgroundImage);
    m_imageOn->setChecked(!s.PrintBackgroundImage.isEmpty());
}

SettingsRecord TFormPrint::ControlValues() const
{
    SettingsRecord s = m_services.Settings();
    for (size_t p = 0; p < kPrintElementCount; ++p) {
        const PartControls& part = m_parts[p];
        PrintElement& e = s.PrintElements[p];
        e.Included = part.on->isChecked();
        e.FontColor = part.color->Stored();
        e.FontName = part.face->currentFont().family();
        e.FontSize = part.size->currentData().isValid() ? part.size->currentData().toInt() : 8;
        e.Background = part.background->Stored();
        e.Bold = part.bold->isChecked();
        e.Italic = part.italic->isChecked();
        e.Underline = part.underline->isChecked();
        e.Alignment = std::max(0, part.alignment->currentIndex());
    }
    s.PrintTitleText = m_title->text();
    s.PrintSelection = m_selected->isChecked() ? 1 : 0;
    s.PrintCellBorder = m_border->value();
    s.PrintCellPadding = m_padding->value();
    s.PrintCellSpacing = m_spacing->value();
    s.PrintPageBackground = m_pageColor->Stored();
    // The picture is kept only while its box is checked.
    s.PrintBackgroundImage = m_imageOn->isChecked() ? m_imagePath->text() : QString();
    return s;
}

void TFormPrint::Changed()
{
    m_debounce.start();
}

void TFormPrint::Regenerate()
{
    m_debounce.stop();
    const SettingsRecord s = ControlValues();
    const QDateTime now = m_clock();
    int files = 0;
    int folders = 0;
    m_services.Compilation().ForEachNode([&](const CompilationNode& node) {
        ++(node.data->IsFolder ? folders : files);
    });
    PrintPageInput input;
    input.settings = &s;
    input.volumeName = !s.VolumeName.isEmpty()
                           ? ExpandVolumeTags(s.VolumeName, s, files, folders, now)
                           : ExpandAudioTags(s.AudioTitleTemplate, s, files, folders, now);
    input.now = now;
    input.defaultFontFace = QGuiApplication::font().family();
    input.manuallyCreatedText = m_services.Langs().GetLangText(4, 3);
    if (m_imageOn->isChecked())
        input.backgroundImage = UsableBackgroundImage(m_imagePath->text());
    auto* document = static_cast<PrintDocument*>(m_view->document());
    document->SetImage(input.backgroundImage);
    if (!document->ImageUrl().isValid())
        input.backgroundImage.clear(); // unreadable after all: the page colour
    m_page = BuildPrintPage(input, m_services.Compilation());
    input.maxRows = kLiveViewRows;
    const QStringList livePage = BuildPrintPage(input, m_services.Compilation());
    const bool cut = livePage.size() < m_page.size();
    m_liveNote->setVisible(cut);
    if (cut)
        SetPlainText(m_liveNote, m_services.Langs().GetLangTextWith(26, 42, {{QStringLiteral("<#rows>"), QString::number(kLiveViewRows)}}));
    m_view->setHtml(livePage.join(u'\n'));
    m_fullDocument.reset();
    ++m_generations;
}

QTextDocument& TFormPrint::FullDocument()
{
    if (!m_fullDocument) {
        auto document = std::make_unique<PrintDocument>();
        document->SetImage(static_cast<PrintDocument*>(m_view->document())->ImageUrl());
        document->setHtml(m_page.join(u'\n'));
        m_fullDocument = std::move(document);
    }
    return *m_fullDocument;
}

void TFormPrint::PrintTo(QPrinter& printer)
{
    Regenerate();
    FullDocument().print(&printer);
}

QPrintPreviewDialog* TFormPrint::NewPreviewDialog()
{
    Regenerate();
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    auto* dialog = new QPrintPreviewDialog(m_printer.get(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* printer) { FullDocument().print(printer); });
    return dialog;
}

void TFormPrint::Print()
{
    Regenerate();
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(m_printer.get(), this);
    if (dialog.exec() == QDialog::Accepted)
        FullDocument().print(m_printer.get());
}

void TFormPrint::Preview()
{
    NewPreviewDialog()->exec();
}

void TFormPrint::PageSetup()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPageSetupDialog dialog(m_printer.get(), this);
    dialog.exec();
}

bool TFormPrint::SaveHtml(const QString& path)
{
    Regenerate();
    const QByteArray bytes = m_page.join(u'\n').toUtf8();
    const Status status = WriteFileAtomically(QFile::encodeName(path).toStdString(),
                                              std::string_view(bytes.constData(), size_t(bytes.size())));
    if (!status) {
        ReportSaveFailure(path, QString::fromStdString(status.GetError().message));
        return false;
    }
    return true;
}

bool TFormPrint::SavePdf(const QString& path)
{
    Regenerate();
    // Written beside the target and renamed into place, so that a failure leaves no half file.
    const QFileInfo target(path);
    const QString temporary = target.absolutePath() + QStringLiteral("/.") + target.fileName()
                              + QStringLiteral(".part");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(temporary);
    FullDocument().print(&printer);
    const bool written = QFileInfo(temporary).isFile() && QFileInfo(temporary).size() > 0;
    if (!written || std::rename(QFile::encodeName(temporary).constData(),
                                QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        QFile::remove(temporary);
        ReportSaveFailure(path, QString());
        return false;
    }
    return true;
}

void TFormPrint::ReportSaveFailure(const QString& path, const QString& reason)
{
    QString text = m_services.Langs().GetLangText(26, 41) + u' ' + path;
    if (!reason.isEmpty())
        text += QStringLiteral("\n") + reason;
    m_services.Dialogs().ShowMessage(this, MessageKind::Error, windowTitle(), text);
}

QString TFormPrint::AskSavePath(int titleKey, const QString& filter, const QString& suggestedName)
{
    FileRequest request;
    request.title = m_services.Langs().GetLangText(26, titleKey);
    request.filter = filter;
    request.suggestedName = suggestedName;
    return m_services.Dialogs().SaveFileName(this, request);
}

void TFormPrint::Save()
{
    const QString path = AskSavePath(37, QStringLiteral("HTML (*.html *.htm)"), QStringLiteral("compilation.html"));
    if (!path.isEmpty())
        SaveHtml(path);
}

void TFormPrint::SaveAsPdf()
{
    const QString path = AskSavePath(40, QStringLiteral("PDF (*.pdf)"), QStringLiteral("compilation.pdf"));
    if (!path.isEmpty())
        SavePdf(path);
}

void TFormPrint::Browse()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    FileRequest request;
    request.title = m_services.Langs().GetLangText(26, 21);
    request.filter = m_services.Langs().GetLangText(26, 21) + QStringLiteral(" (") + patterns.join(u' ') + u')';
    request.folder = QFileInfo(m_imagePath->text()).absolutePath();
    const QString path = m_services.Dialogs().OpenFileName(this, request);
    if (path.isEmpty())
        return;
    m_imagePath->setText(path);
    m_imageOn->setChecked(true);
    Regenerate();
}

void TFormPrint::StoreSettings()
{
    SettingsRecord values = ControlValues();
    SettingsRecord& s = m_services.Settings();
    s.PrintElements = values.PrintElements;
    s.PrintTitleText = values.PrintTitleText;
    s.PrintSelection = values.PrintSelection;
    s.PrintCellBorder = values.PrintCellBorder;
    s.PrintCellPadding = values.PrintCellPadding;
    s.PrintCellSpacing = values.PrintCellSpacing;
    s.PrintPageBackground = values.PrintPageBackground;
    s.PrintBackgroundImage = values.PrintBackgroundImage;
    // The print window closes whatever happens; a configuration that could not be stored is
    // told in the log rather than lost without a word.
    const Status saved = m_services.SaveConfig();
    if (!saved)
        m_services.AddLog(m_services.Langs().GetLangTextWith(
                              3, 121, {{QStringLiteral("<#error>"), ErrorMessage(saved.GetError())}}),
                          false, true);
}

void TFormPrint::StoreOnce()
{
    if (m_stored)
        return;
    m_stored = true;
    StoreSettings();
}

void TFormPrint::done(int result)
{
    StoreOnce();
    QDialog::done(result);
}

void TFormPrint::closeEvent(QCloseEvent* event)
{
    StoreOnce();
    QDialog::closeEvent(event);
}

void ShowPrintWindow(IMainWindowServices& services)
{
    QPointer<TFormPrint>& open = OpenPrintWindow();
    if (open) {
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    auto* window = new TFormPrint(services, services.MainWidget());
    window->setAttribute(Qt::WA_DeleteOnClose);
    open = window;
    if (QScreen* screen = services.MainWidget() && services.MainWidget()->screen()
                              ? services.MainWidget()->screen()
                              : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->move(area.left() + (area.width() - window->width()) / 2, area.top());
    }
    window->exec();
}

} // namespace quillmere
