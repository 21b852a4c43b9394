/*
 * Drives the feedback window through its widgets against an HTTP server on the loopback interface,
 * so a click on Send makes a real request that the tests can inspect. The fixture owns the server,
 * the client, a scheduler moved by hand and the window built on them. Requests need the Qt event
 * loop, so a test waits for the model's state before it reads the labels. The delay before a sent
 * form closes passes only when the scheduler is advanced. The server's answer has to be set before
 * Send is clicked.
 */
#include "Settings/FeedbackView.hpp"
#include "Settings/FeedbackWindow.hpp"

#include "Foundation/Json.hpp"
#include "LoopbackHttpServer.hpp"
#include "ManualScheduler.hpp"
#include "Platform/QtHttpClient.hpp"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillabode;
using quillabode::testing::LoopbackHttpServer;
using quillabode::testing::ManualScheduler;
using Kind = FeedbackModel::State::Kind;

namespace {

class FeedbackForm : public ::testing::Test {
protected:
    FeedbackForm() {
        EXPECT_TRUE(server.isListening());
        FeedbackEnvironment environment;
        environment.client = &client;
        // Taken once and captured by value, so the address callback holds no reference to a local
        // of this constructor.
        const std::string base = server.baseURL().toStdString();
        environment.apiBase = [base] { return base; };
        environment.version = "0.4.0";
        environment.os = "Linux 6.1.0";
        // Kept small so that the test without an answer ends soon; waitForState allows far more.
        environment.timeout = 0.3;
        window = std::make_unique<FeedbackWindow>(std::move(environment), scheduler);
    }

    // Returns the view of a newly opened form. The reference is good only until that form closes
    // or another one is opened, so take a new one after each call.
    FeedbackView& open(std::optional<std::string> character = std::nullopt) {
        window->show(character);
        EXPECT_NE(window->view(), nullptr);
        return *window->view();
    }

    // Sets both fields, so leaving out the email clears it.
    static void type(FeedbackView& view, const QString& text, const QString& email = {}) {
        view.textEditor()->setPlainText(text);
        view.emailField()->setText(email);
    }

    // Runs the event loop until the model reaches the state; the minute is an upper limit, not a
    // pause. A false return means the state never came, so assert on it before reading labels or
    // requests.
    static bool waitForState(FeedbackView& view, Kind kind) {
        return QTest::qWaitFor([&] { return view.model()->state().kind == kind; }, 60000);
    }

    // Members are destroyed in reverse order, so the window goes first, while the scheduler and
    // client it was given still exist.
    LoopbackHttpServer server;
    QtHttpClient client;
    ManualScheduler scheduler;
    std::unique_ptr<FeedbackWindow> window;
};

} // namespace

TEST_F(FeedbackForm, TheTitleNamesTheCharacter) {
    open("Zozed");
    EXPECT_EQ(window->window()->windowTitle(), "Feedback on Zozed");
    EXPECT_EQ(window->window()->size(), QSize(420, 300));
    open();
    EXPECT_EQ(window->window()->windowTitle(), "Send feedback");
}

TEST_F(FeedbackForm, SendNeedsTwoCharactersAfterTrimming) {
    auto& view = open();
    EXPECT_FALSE(view.sendButton()->isEnabled());
    // Three characters, but only one after trimming, so the minimum of two is measured on the
    // trimmed text.
    type(view, "  a");
    EXPECT_FALSE(view.sendButton()->isEnabled());
    // Qt ignores a click on a disabled button, so neither the state nor the server may show a
    // trace of it.
    view.sendButton()->click();
    EXPECT_EQ(view.model()->state().kind, Kind::editing);
    EXPECT_TRUE(server.received().empty());
    type(view, " \n ok \n");
    EXPECT_TRUE(view.sendButton()->isEnabled());
}

TEST_F(FeedbackForm, AnAcceptedMessageThanksAndClosesAfterAMoment) {
    // The status alone decides: an error field in the body must not turn a 200 into a failure.
    server.answer(200, R"({"error":"ignored on success"})");
    auto& view = open("Zozed");
    type(view, " \n ok \n", " \t me@example.org  ");
    view.sendButton()->click();

    // Read before the event loop runs again, so this is the state that the click itself sets.
    EXPECT_EQ(view.model()->state().kind, Kind::sending);
    EXPECT_EQ(view.sendButton()->text(), QString::fromUtf8("Sending\u2026"));
    EXPECT_FALSE(view.sendButton()->isEnabled());
    // Only the button is locked while sending; both fields can still be edited.
    EXPECT_FALSE(view.textEditor()->isReadOnly());
    EXPECT_TRUE(view.emailField()->isEnabled());
    // A second press while sending changes nothing.
    view.model()->send();

    ASSERT_TRUE(waitForState(view, Kind::sent));
    EXPECT_TRUE(view.showsThanks());
    EXPECT_EQ(view.thanksLabel()->text(), "Thanks. Orlek reads every one.");

    ASSERT_EQ(server.received().size(), 1u);
    const auto& request = server.received().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/feedback");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    const auto body = parseJson(request.body.toStdString());
    ASSERT_TRUE(body);
    // Text and email arrive trimmed at both ends, line breaks and tabs included. The whole object
    // is compared, so a missing or an extra field fails as well.
    EXPECT_EQ(*body, Json({{"text", "ok"},
                           {"character", "Zozed"},
                           {"email", "me@example.org"},
                           {"version", "0.4.0"},
                           {"os", "Linux 6.1.0"}}));

    // The form closes later than 1.5 and no later than 1.6 in scheduler time, which leaves the
    // thanks on screen for a moment.
    scheduler.advance(1.5);
    EXPECT_NE(window->window(), nullptr);
    EXPECT_TRUE(window->window()->isVisible());
    scheduler.advance(0.1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->window() == nullptr; }, 30000));
    EXPECT_EQ(window->window(), nullptr);
}

TEST_F(FeedbackForm, AServerErrorShowsItsOwnTextAsPlainText) {
    server.answer(500, R"({"error":"<b>Too long</b>"})");
    auto& view = open();
    type(view, "A bug report", "me@example.org");
    view.sendButton()->click();
    ASSERT_TRUE(waitForState(view, Kind::failed));

    EXPECT_TRUE(view.failureLabel()->isVisible());
    EXPECT_EQ(view.failureLabel()->text(), "<b>Too long</b>");
    // A QLabel detects rich text by default and would show these words in bold, so the format has
    // to be fixed for text that comes from the server.
    EXPECT_EQ(view.failureLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view.failureLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
    // What was typed survives, so it can be sent again.
    EXPECT_EQ(view.textEditor()->toPlainText(), "A bug report");
    EXPECT_EQ(view.emailField()->text(), "me@example.org");
    EXPECT_TRUE(view.sendButton()->isEnabled());
    EXPECT_EQ(view.sendButton()->text(), "Send");

    // The same form is sent again without retyping: a failure is not final, and the server ends up
    // with two requests.
    server.answer(200, "");
    view.sendButton()->click();
    ASSERT_TRUE(waitForState(view, Kind::sent));
    EXPECT_EQ(server.received().size(), 2u);
}

TEST_F(FeedbackForm, OtherOutcomesShowTheFixedText) {
    struct Case {
        int status;
        QByteArray body;
    };
    // 201 and 204 are successes in HTTP but failures here. The other two bodies hold no usable
    // error text, one not being JSON and one having a number in the field, so the fixed text
    // stands in.
    for (const auto& c : {Case{201, ""}, Case{204, ""}, Case{500, "not json"}, Case{502, R"({"error":7})"}}) {
        server.answer(c.status, c.body);
        // A new form for each case, so the wait below cannot be met by the failed state of the
        // case before.
        auto& view = open();
        type(view, "Hello");
        view.sendButton()->click();
        ASSERT_TRUE(waitForState(view, Kind::failed)) << c.status;
        EXPECT_EQ(view.failureLabel()->text(), "Couldn't send. Check your connection and try again.") << c.status;
    }
}

TEST_F(FeedbackForm, NoAnswerTimesOutWithTheFixedText) {
    server.answerNothing();
    auto& view = open();
    type(view, "Hello");
    view.sendButton()->click();
    ASSERT_TRUE(waitForState(view, Kind::failed));
    EXPECT_EQ(view.failureLabel()->text(), "Couldn't send. Check your connection and try again.");
    // The request did arrive, so the failure comes from the timeout and not from a refused
    // connection.
    EXPECT_EQ(server.received().size(), 1u);
}

TEST_F(FeedbackForm, ACopyWithoutAFeedbackAddressSaysSoAndKeepsTheDraft) {
    FeedbackEnvironment environment;
    environment.client = &client;
    // The origin of a build that names no web service.
    environment.apiBase = [] { return std::string("https://quillabode.invalid"); };
    environment.timeout = 0.3;
    // The fixture's own window already has the server's address, so this test builds a second one.
    FeedbackWindow unnamed(std::move(environment), scheduler);
    unnamed.show(std::string("Zozed"));
    FeedbackView& view = *unnamed.view();
    type(view, "The timer is great", "me@example.org");
    view.sendButton()->click();
    ASSERT_TRUE(waitForState(view, Kind::failed));
    EXPECT_EQ(view.failureLabel()->text(),
              "This copy of Quillabode has no feedback address, so nothing was sent. Your message is kept here.");
    EXPECT_EQ(view.textEditor()->toPlainText(), "The timer is great");
    EXPECT_EQ(view.emailField()->text(), "me@example.org");
    EXPECT_TRUE(view.sendButton()->isEnabled());
    EXPECT_TRUE(server.received().empty());
}

TEST_F(FeedbackForm, OpeningAnotherFormDiscardsTheFirst) {
    auto& first = open("Zozed");
    type(first, "half written");
    // A QPointer turns null when its dialog is destroyed, so it can still be checked afterwards.
    QPointer<QDialog> firstWindow = window->window();
    // From here on the first view is discarded and its reference must not be used.
    auto& second = open("Vida");
    QCoreApplication::processEvents();
    EXPECT_TRUE(firstWindow.isNull());
    EXPECT_EQ(second.textEditor()->toPlainText(), "");
    EXPECT_EQ(window->window()->windowTitle(), "Feedback on Vida");
}

TEST_F(FeedbackForm, ARequestOutlivesItsClosedWindow) {
    server.answer(200, "");
    auto& view = open();
    type(view, "Hello");
    view.sendButton()->click();
    // Weak, so the test itself does not keep the model alive. It has to last until the request
    // ends and then be released, which expired() shows below.
    const std::weak_ptr<FeedbackModel> model = view.model();
    window->window()->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->window() == nullptr; }, 30000));
    ASSERT_EQ(window->window(), nullptr);

    ASSERT_TRUE(QTest::qWaitFor([&] { return model.expired(); }, 60000));
    EXPECT_EQ(server.received().size(), 1u);
    // Nothing is left to close.
    scheduler.advance(2);
}

TEST_F(FeedbackForm, CancelAndEscapeCloseTheWindow) {
    open().cancelButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->window() == nullptr; }, 30000));
    EXPECT_EQ(window->window(), nullptr);

    // The same FeedbackWindow has to open a new form after the first was cancelled.
    open();
    QTest::keyClick(window->window(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->window() == nullptr; }, 30000));
    EXPECT_EQ(window->window(), nullptr);
}
