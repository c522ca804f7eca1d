// The question window as the user sees it, and what the confirmations remember of its answers.

#include "Confirmations.h"
#include "GuiTestSupport.h"
#include "QtUserDialogs.h"
#include "ScriptedDialogs.h"
#include "core/Languages.h"
#include "windows/WarningWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace quillmere;

namespace {

// Acts on the question window once it is open (it runs modally).
void WhenQuestionOpens(const std::function<void(TFormWarning&)>& act)
{
    QTimer::singleShot(0, [act] {
        TFormWarning* window = nullptr;
        test::WaitUntil([&] {
            window = qobject_cast<TFormWarning*>(QApplication::activeModalWidget());
            return window != nullptr;
        });
        ASSERT_NE(window, nullptr);
        act(*window);
    });
}

} // namespace

TEST(QuestionWindow, ShowsTheQuestionAndReportsTheAnswerWithTheBox)
{
    Languages languages;
    QtUserDialogs dialogs(languages);
    QuestionRequest request;
    request.title = QStringLiteral("Confirm <b>");
    request.message = QStringLiteral("Erase \"<i>disc</i>\"?");
    request.boxInitial = false;

    struct Case
    {
        const char* button; // clicked, or "" to close with Escape
        bool tick;
        Answer answer;
    };
    const Case cases[] = {
        {"ButtonYes", false, Answer::Yes},
        {"ButtonNo", true, Answer::No},
        {"ButtonCancel", false, Answer::Cancel},
        {"", true, Answer::Cancel},
    };
    for (const Case& c : cases) {
        QString shownMessage, shownYes, shownBox;
        QSize size;
        WhenQuestionOpens([&](TFormWarning& window) {
            shownMessage = window.findChild<QLabel*>(QStringLiteral("LabelMessage"))->text();
            shownYes = window.YesButton()->text();
            shownBox = window.DontDisplayBox()->text();
            size = window.size();
            if (c.tick)
                QTest::mouseClick(window.DontDisplayBox(), Qt::LeftButton);
            if (*c.button)
                QTest::mouseClick(window.findChild<QPushButton*>(QString::fromLatin1(c.button)),
                                  Qt::LeftButton);
            else
                QTest::keyClick(&window, Qt::Key_Escape);
        });
        const QuestionReply reply = dialogs.AskQuestion(nullptr, request);
        EXPECT_EQ(reply.answer, c.answer) << c.button;
        EXPECT_EQ(reply.boxChecked, c.tick) << c.button;
        EXPECT_EQ(shownMessage, request.message);
        EXPECT_EQ(shownYes, languages.GetLangText(17, 0));
        EXPECT_EQ(shownBox, languages.GetLangText(17, 3));
        EXPECT_EQ(size, QSize(392, 213));
    }
}

TEST(Confirmations, RemembersTheAnswerGivenWithTheBoxTicked)
{
    Languages languages;
    test::ScriptedDialogs dialogs;
    struct Case
    {
        Answer answer;
        bool tick;
        bool goOn;      // the first time
        bool laterAsks; // the question comes again
        bool laterGoOn; // what a later run does without asking
    };
    const Case cases[] = {
        {Answer::Yes, false, true, true, true},
        {Answer::Yes, true, true, false, true},
        {Answer::No, true, false, false, false}, // declined stays declined
        {Answer::Cancel, true, false, false, false},
        {Answer::No, false, false, true, true},
    };
    for (const Case& c : cases) {
        ConfirmationTriple triple;
        dialogs.Forget();
        dialogs.AnswerQuestion(c.answer, c.tick);
        EXPECT_EQ(ConfirmAction(dialogs, nullptr, languages, triple, kConfirmQuickErase), c.goOn);
        ASSERT_EQ(dialogs.QuestionsAsked(), 1u);
        EXPECT_EQ(dialogs.AskedSoFar()[0].title, languages.GetLangText(17, 8));
        EXPECT_EQ(triple.BoxInitial, c.tick);

        if (c.laterAsks)
            dialogs.AnswerQuestion(Answer::Yes, false);
        EXPECT_EQ(ConfirmAction(dialogs, nullptr, languages, triple, kConfirmQuickErase),
                  c.laterGoOn);
        EXPECT_EQ(dialogs.QuestionsAsked(), c.laterAsks ? 2u : 1u);
    }
}
