#pragma once
// The program's small browser window: shows one page of the program's services (fetched with
// limits, GET or a posted form) and hands every link clicked in it to the user's browser.

#include <QDialog>
#include <QStringList>
#include <QUrl>

namespace quillmere {

class BoundedFetch;
class IUrlOpener;
class Languages;
class SafeTextBrowser;
struct FetchLimits;
struct FetchResult;

class TFormBrowser : public QDialog
{
    Q_OBJECT
public:
    // With field lists the page is posted: `encodedFields` are name=value lines whose values are
    // form-encoded here, `rawFields` lines go as they are.
    TFormBrowser(const Languages& languages, IUrlOpener& opener, const QUrl& address,
                 const QStringList& encodedFields, const QStringList& rawFields,
                 const FetchLimits& limits, QWidget* parent = nullptr);
    ~TFormBrowser() override;

    SafeTextBrowser* View() const { return m_view; }
    const QUrl& Address() const { return m_address; }
    bool Loaded() const { return m_loaded; }
    bool PageCut() const { return m_cut; }

signals:
    void pageLoaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Navigate();
    void Show(const FetchResult& result);
    void LinkClicked(const QUrl& link);

    const Languages& m_languages;
    IUrlOpener& m_opener;
    QUrl m_address;
    QUrl m_shown;
    QStringList m_encodedFields;
    QStringList m_rawFields;
    BoundedFetch* m_fetch = nullptr;
    SafeTextBrowser* m_view = nullptr;
    bool m_firstNavigation = true;
    bool m_loaded = false;
    bool m_cut = false;
};

// Opens a browser window on the address (several may be open; each is freed when closed).
TFormBrowser* OpenBrowserWindow(const Languages& languages, IUrlOpener& opener, const QString& address,
                                const QStringList& encodedFields = {}, const QStringList& rawFields = {},
                                QWidget* parent = nullptr);

} // namespace quillmere
