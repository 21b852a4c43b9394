#include "Settings/DestructiveQuestion.hpp"

#include "Settings/ClippedTexts.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace quillabode;

namespace {

/// Answers the next modal question with one key, sent where the keyboard is.
void answerWithKey(Qt::Key key) {
    QTimer::singleShot(0, qApp, [key] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QWidget* target = box->focusWidget() ? box->focusWidget() : box;
        QTest::keyClick(target, key);
        // A key that answers nothing leaves the question open: close it the safe way so the test goes on.
        if (box->isVisible()) box->reject();
    });
}

} // namespace

TEST(DestructiveQuestion, CancelIsTheDefaultAndTheEscapeButton) {
    const auto box = DestructiveQuestion::make(QStringLiteral("Erase everything?"),
                                               QStringLiteral("This can't be undone."), QStringLiteral("Erase"));
    auto* cancel = box->button(QMessageBox::Cancel);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(box->defaultButton(), cancel);
    EXPECT_EQ(box->escapeButton(), cancel);
    auto* erase = qobject_cast<QPushButton*>(DestructiveQuestion::action(*box));
    ASSERT_NE(erase, nullptr);
    EXPECT_EQ(erase->text(), QStringLiteral("Erase"));
    EXPECT_FALSE(erase->autoDefault());
    EXPECT_EQ(box->text(), QStringLiteral("Erase everything?"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("This can't be undone."));
}

TEST(DestructiveQuestion, KeysAloneNeverChooseTheAction) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space}) {
        SCOPED_TRACE(static_cast<int>(key));
        answerWithKey(key);
        EXPECT_FALSE(DestructiveQuestion::ask(QStringLiteral("Erase everything?"), QString(), QStringLiteral("Erase")));
    }
}

TEST(DestructiveQuestion, ClickingTheActionChoosesIt) {
    QTimer::singleShot(0, qApp, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        DestructiveQuestion::action(*box)->click();
    });
    EXPECT_TRUE(DestructiveQuestion::ask(QStringLiteral("Erase everything?"), QString(), QStringLiteral("Erase")));
}

TEST(DestructiveQuestion, TheQuestionIsShownWholeInTheBoxNotInItsTitleBar) {
    // The window frame shows the title on one line beside its buttons and cuts what does not fit; the box's
    // own text grows the box instead.
    const QString question = QStringLiteral("Erase all of Verivu's tasks and notes?");
    const auto box =
        DestructiveQuestion::make(question, QStringLiteral("This can't be undone."), QStringLiteral("Erase"));
    EXPECT_EQ(box->text(), question);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_FALSE(box->windowTitle().contains(question)) << box->windowTitle().toStdString();
    EXPECT_EQ(box->windowTitle(), QGuiApplication::applicationDisplayName());
    box->show();
    QApplication::processEvents();
    const auto cut = ClippedTexts::find(*box);
    EXPECT_TRUE(cut.empty()) << cut.front().toStdString();
    box->hide();
}
