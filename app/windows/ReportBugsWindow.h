#pragma once
// TFormReportBugs: the user describes a problem; the description and the system information go
// to the bug-report form of the maker's site, whose answer page the browser window shows.

#include <QDialog>
#include <QStringList>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quillmere {

class IUserDialogs;
class Languages;

class TFormReportBugs : public QDialog
{
    Q_OBJECT
public:
    // Opens the page: address, fields form-encoded by the browser, fields sent as they are.
    using OpenPage = std::function<void(const QString& address, const QStringList& encodedFields,
                                        const QStringList& rawFields)>;

    TFormReportBugs(const Languages& languages, IUserDialogs& dialogs, const QString& formAddress,
                    const QString& systemInfo, OpenPage openPage, QWidget* parent = nullptr);

    QPlainTextEdit* Description() const { return m_description; }
    QPlainTextEdit* SystemInfo() const { return m_info; }
    QPushButton* SendButton() const { return m_send; }
    QPushButton* CancelButton() const { return m_cancel; }

private:
    void Send();

    const Languages& m_languages;
    IUserDialogs& m_dialogs;
    QString m_formAddress;
    QString m_systemInfo;
    OpenPage m_openPage;
    QPlainTextEdit* m_description;
    QPlainTextEdit* m_info;
    QPushButton* m_send;
    QPushButton* m_cancel;
};

} // namespace quillmere
