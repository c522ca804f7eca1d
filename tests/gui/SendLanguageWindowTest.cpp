// The translation submission: its message, its checks, and the mail that reaches an SMTP sink
// of the test's own with the outcome in the log.

#include "windows/SendLanguageWindow.h"

#include "FakeMainWindowServices.h"
#include "GuiTestSupport.h"
#include "MailServers.h"
#include "flows/TranslationMail.h"
#include "windows/SettingsLanguagePage.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;
using namespace std::chrono_literals;

TEST(SendLanguage, MessageLinesAndAddressCheck)
{
    SubmissionFields fields;
    fields.languageName = "KLINGON";
    fields.note = "first\nsecond";
    fields.name = "Worf";
    fields.email = "worf@ship.test";
    fields.web = "";
    fields.publishEmail = false;
    fields.message = "Qapla'";
    EXPECT_EQ(BuildSubmissionMessage(fields),
              "Language Name = KLINGON\r\n\r\nLanguage Note = first\r\nsecond\r\n\r\n"
              "Name = Worf\r\nName AUTHORIZED\r\n\r\nEMail = worf@ship.test\r\n"
              "EMail NOT AUTHORIZED\r\n\r\nWEB = \r\nWEB AUTHORIZED\r\n\r\n"
              "Note for Moravell = Qapla'\r\n\r\n");

    const std::pair<QString, bool> addresses[] = {
        {"a@b", false}, {"a.b@c", true}, {"x.y@", true}, {"plain", false}, {"", false}};
    for (const auto& [address, valid] : addresses)
        EXPECT_EQ(IsValidEMail(address), valid) << address.toStdString();
}

TEST(SendLanguage, ChecksTheInputAndMailsTheTranslation)
{
    GuiTestHome home;
    FakeMainWindowServices services(home.Home());
    const QString file = QString::fromStdString((home.Home() / "KLINGON.ini").string());
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("[1]\r\n0=Qapla'\r\n");
    }
    SmtpSink sink("127.0.0.2", 0);
    DnsStub dns({{5, "127.0.0.2"}});
    int sends = 0;
    const auto send = [&](const QString& message, const QString& path) {
        ++sends;
        MailParameters p =
            TTranslationMailer::TranslationParameters(services.Settings(), message, path);
        p.recipients = {"team@maker.test"};
        p.from = "translator@sender.test";
        p.dnsServers = {DnsServer{"127.0.0.1", dns.Port()}};
        p.exchangerPort = sink.Port();
        p.dnsTimeout = 2s;
        services.Mailer()->Send(p);
    };

    struct Case
    {
        const char* name;
        const char* email;
        const char* message; // shown
        const char* focused; // object name
    };
    const Case refused[] = {
        {"Worf", "worf-at-ship", "Invalid EMail!!!", "EditEMail"},
        {"  ", "worf@ship.test", "Invalid Name!!!", "EditName"},
    };
    TFormSendLanguage window(services.Langs(), services.dialogs, "KLINGON", file, send);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(window.windowTitle(), "Publish your translation on the Quillmere web site");
    EXPECT_TRUE(window.PublishNameBox()->isChecked());
    for (const Case& c : refused) {
        window.NameBox()->setText(c.name);
        window.EmailBox()->setText(c.email);
        QTest::mouseClick(window.SendButton(), Qt::LeftButton);
        ASSERT_FALSE(services.dialogs.AskedSoFar().empty());
        EXPECT_EQ(services.dialogs.AskedSoFar().back().text, c.message);
        EXPECT_EQ(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "",
                  c.focused);
        EXPECT_TRUE(window.isVisible());
    }
    EXPECT_EQ(sends, 0);

    window.NameBox()->setText("Worf");
    window.EmailBox()->setText("worf@ship.test");
    window.MessageBox()->setPlainText("Today is a good day");
    QTest::mouseClick(window.SendButton(), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(sends, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !services.logPieces.isEmpty(); }, 20000));
    EXPECT_EQ(services.logPieces.back(), "Translation mail to team@maker.test: sent");
    ASSERT_EQ(sink.Sessions().size(), 1u);
    const QByteArray data = sink.Sessions()[0].data;
    EXPECT_TRUE(data.contains("Subject: QUILLMERE NEW LANGUAGE TRANSLATION"));
    EXPECT_TRUE(data.contains("Today is a good day"));
    EXPECT_TRUE(data.contains("KLINGON.ini"));
    EXPECT_TRUE(data.contains(QByteArray("[1]\r\n0=Qapla'\r\n").toBase64()));
}

TEST(SendLanguage, SubmitIsOffUntilRecipientsAndSenderAreSet)
{
    GuiTestHome home;
    FakeMainWindowServices services(home.Home());
    EXPECT_TRUE(services.Settings().TranslationRecipients.isEmpty()); // the default
    SettingsLanguagePage page(services, nullptr);
    page.Load(services.Settings());
    EXPECT_FALSE(page.SubmitButton()->isEnabled());
    EXPECT_FALSE(services.Mailer()->SendTranslationMail(services.Settings(), "m", "f"));

    SettingsRecord configured = services.Settings();
    configured.TranslationRecipients = "team@maker.test;";
    page.Load(configured);
    EXPECT_FALSE(page.SubmitButton()->isEnabled()); // no sender yet
    configured.TranslationSender = "translator@sender.test";
    page.Load(configured);
    EXPECT_TRUE(page.SubmitButton()->isEnabled());
}
