// What the windows show from outside data stays text, and only web addresses are opened.

#include "GuiTestSupport.h"
#include "PlainText.h"
#include "SafeTextBrowser.h"
#include "UrlPolicy.h"

#include <QImage>
#include <QLabel>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace quillmere;

TEST(UrlPolicy, OpensOnlyWebAddresses)
{
    struct Case
    {
        const char* address;
        const char* opened; // "" when refused
    };
    const Case cases[] = {
        {"https://example.org/help?x=1", "https://example.org/help?x=1"},
        {"example.org/page", "http://example.org/page"},
        {"kvxlink://https://example.org/a", "https://example.org/a"},
        {"KVXLINK://http://example.org/b", "http://example.org/b"},
        {"kvxlink://file:///etc/passwd", ""},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"ftp://example.org/x", ""},
        {"http://", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const QUrl url = OpenableWebUrl(QString::fromUtf8(c.address));
        EXPECT_EQ(url.isValid() ? url.toString() : QString(), QString::fromUtf8(c.opened))
            << c.address;
    }
}

TEST(UrlPolicy, HelpLinkEncodesTheWholeErrorName)
{
    const QString target = HelpLinkTarget(QStringLiteral("https://help.example/e?n="),
                                          QStringLiteral("a \"b\"&c'<d>#é"), 2);
    EXPECT_EQ(target, QStringLiteral("https://help.example/e?n=a%20%22b%22%26c%27%3Cd%3E%23%C3%A9"
                                     "&topic=audio"));
    EXPECT_TRUE(OpenableWebUrl(target).isValid());
    EXPECT_TRUE(HelpLinkTarget(QString(), QStringLiteral("x"), 1).isEmpty());
}

TEST(SafeTextBrowser, LoadsNoLocalFileThatMarkupNames)
{
    test::TempFolder folder;
    QImage secret(4, 4, QImage::Format_RGB32);
    secret.fill(Qt::red);
    const QString path = QString::fromStdString(folder / "secret.png");
    ASSERT_TRUE(secret.save(path));
    const QUrl url = QUrl::fromLocalFile(path);
    const QString html = QStringLiteral("<img src=\"%1\">").arg(url.toString());

    QTextBrowser plain; // the fixture shows the danger: a plain browser reads the file
    plain.setHtml(html);
    ASSERT_FALSE(plain.document()->resource(QTextDocument::ImageResource, url).isNull());

    SafeTextBrowser safe;
    safe.setHtml(html);
    EXPECT_TRUE(safe.document()->resource(QTextDocument::ImageResource, url).isNull());

    std::vector<QUrl> clicked;
    safe.SetLinkHandler([&](const QUrl& link) { clicked.push_back(link); });
    emit safe.anchorClicked(QUrl(QStringLiteral("kvxlink://x")));
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(safe.source(), QUrl()); // no navigation happened
}

TEST(PlainText, LabelsAndTipsShowMarkupLiterally)
{
    const QString name = QStringLiteral("a <b>bold</b> & <img src=x>.mp3");
    std::unique_ptr<QLabel> label(NewPlainLabel(name));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), name);

    QTextDocument tip;
    tip.setHtml(PlainToolTip(name));
    EXPECT_EQ(tip.toPlainText().trimmed(), name);
    EXPECT_EQ(HtmlEscaped(QStringLiteral("<&\">")), QStringLiteral("&lt;&amp;&quot;&gt;"));
}
