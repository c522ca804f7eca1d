#pragma once
// One page of the settings window: it copies its options from the settings record into its
// controls (Load), back into the record (Store) and sets its texts (ApplyCaptions). Every
// control gets its caption as its accessible name.

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace quillmere {

class IMainWindowServices;
class Languages;
struct SettingsRecord;

class SettingsPage : public QWidget
{
    Q_OBJECT
public:
    SettingsPage(int page, IMainWindowServices& services, QWidget* parent);

    // The page number, 1 to 7; also the panel's tag.
    int Page() const { return m_page; }

    virtual void Load(const SettingsRecord& settings) = 0;
    // False when an option could not be taken (the page said why and kept the previous value).
    virtual bool Store(SettingsRecord& settings) = 0;
    virtual void ApplyCaptions() = 0;

protected:
    const Languages& Texts() const;
    IMainWindowServices& Services() const { return m_services; }
    // Caption, accessible name and, when given, the hint.
    static void SetCaption(QAbstractButton* button, const QString& text,
                           const QString& hint = QString());
    static void SetCaption(QLabel* label, const QString& text);

private:
    int m_page;
    IMainWindowServices& m_services;
};

} // namespace quillmere
