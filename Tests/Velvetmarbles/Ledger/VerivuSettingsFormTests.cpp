/*
 * Builds the settings form over a temporary ledger file, an in-memory defaults store and a
 * notification center of the rig's own, then checks what the controls show and which payloads they
 * post. Any file or default a test needs is put in place before make(), because the form is
 * expected to show what was stored when it was built. Clicks and picker changes travel through the
 * notification center into the rig's posted list, so tests can compare whole payloads in order.
 */
#include "Foundation/NotificationCenter.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Ledger/VerivuSettingsForm.hpp"
#include "Ledger/VerivuStore.hpp"
#include "Settings/SettingsNote.hpp"
#include "Settings/SettingsSwitch.hpp"
#include "Settings/SettingsWriteLock.hpp"

#include "TestSupport.hpp"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// 1797249600 is 20801 whole days plus 43200 seconds after the Unix epoch, which is noon UTC. A
// fixed time keeps the ledgers independent of the clock.
const Date settingsNoon = Date::fromUnix(1797249600);

// Tests declare the rig before the form, so the form is destroyed first, while the store and
// notification center it was given still exist.
struct FormRig {
    TemporaryFolder folder;
    MemorySettingsStore defaults;
    NotificationCenter notifications;
    std::vector<Json> posted;
    int observer;

    FormRig() {
        // The callback writes through this, so a rig has to stay where it was constructed.
        observer = notifications.addInfoObserver("quillabode.verivuSettingsChanged",
                                                 [this](const Json& info) { posted.push_back(info); });
    }
    // Only a path: the rig creates no file there, so a test that adds none sees the form as on a
    // first run.
    std::filesystem::path file() const { return folder / "ledger.json"; }
    std::unique_ptr<VerivuSettingsForm> make() {
        return std::make_unique<VerivuSettingsForm>(file(), defaults, notifications, settingsNoon);
    }
};

} // namespace

TEST(VerivuSettingsForm, WithoutAFileItShowsANewLedgersValues) {
    FormRig rig;
    const auto form = rig.make();
    EXPECT_TRUE(form->carryOver());
    EXPECT_TRUE(form->carrySwitch()->isChecked());
    EXPECT_EQ(form->keepDays(), 30);
    EXPECT_EQ(form->keepPicker()->currentText(), "30 days");
    EXPECT_TRUE(rig.posted.empty());
    // Reading never writes.
    EXPECT_FALSE(std::filesystem::exists(rig.file()));
}

TEST(VerivuSettingsForm, ItShowsTheStoredSettings) {
    FormRig rig;
    VerivuLedger ledger(settingsNoon, TimeZone::utc());
    ledger.setCarryOver(false);
    // No limit is nullopt in the ledger but 0 in the form, both in keepDays() and in the payload
    // it posts.
    ledger.setKeepDays(std::nullopt);
    VerivuStore(rig.file()).save(ledger);
    const auto form = rig.make();
    EXPECT_FALSE(form->carrySwitch()->isChecked());
    EXPECT_EQ(form->keepDays(), 0);
    EXPECT_EQ(form->keepPicker()->currentText(), "Forever");
    // Filling the controls from the file must not count as a change made by the user.
    EXPECT_TRUE(rig.posted.empty());
}

TEST(VerivuSettingsForm, TheCaptureNoteSaysWhetherQuickAddWorks) {
    const std::string works = "Works from any app while Verivu is on your desktop. Start a line with - for a note.";
    const std::string taken = "Another app is using Ctrl+Alt+N, so quick add is off.";
    struct Case {
        std::optional<Json> stored;
        std::string note;
    };
    // Only a stored false turns the note to "taken". An absent value and one of the wrong type,
    // such as the string "no", read the same as true.
    for (const auto& [stored, note] :
         std::vector<Case>{{std::nullopt, works}, {Json(true), works}, {Json(false), taken}, {Json("no"), works}}) {
        FormRig rig;
        if (stored) rig.defaults.set(VerivuSettingsForm::captureShortcutKey, *stored);
        const auto form = rig.make();
        EXPECT_EQ(form->captureNote()->text().toStdString(), note) << (stored ? stored->dump() : "absent");
    }
}

TEST(VerivuSettingsForm, EachChangePostsExactlyItsValue) {
    FormRig rig;
    const auto form = rig.make();
    form->carrySwitch()->click();
    form->keepPicker()->setCurrentIndex(form->keepPicker()->findText("Forever"));
    // Choosing the current entry again is no change and posts nothing, so the four picker calls
    // give three payloads. Going back to 30 days does post, although the form opened with 30.
    form->keepPicker()->setCurrentIndex(form->keepPicker()->findText("Forever"));
    form->keepPicker()->setCurrentIndex(form->keepPicker()->findText("30 days"));
    form->keepPicker()->setCurrentIndex(form->keepPicker()->findText("7 days"));
    EXPECT_EQ(rig.posted, (std::vector<Json>{Json{{"carryOver", false}}, Json{{"keepDays", 0}}, Json{{"keepDays", 30}},
                                             Json{{"keepDays", 7}}}));
}

TEST(VerivuSettingsForm, ExportPostsEachPressAndEraseOnlyWhenConfirmed) {
    FormRig rig;
    const auto form = rig.make();
    form->exportButton()->click();
    form->exportButton()->click();
    bool answer = false;
    int asked = 0;
    // Replaces the message box, whose modal loop would hold up the click. It reads answer by
    // reference, so one callback declines the first press and accepts the second.
    form->confirmErase = [&] {
        ++asked;
        return answer;
    };
    form->eraseButton()->click();
    EXPECT_EQ(asked, 1);
    answer = true;
    form->eraseButton()->click();
    EXPECT_EQ(rig.posted,
              (std::vector<Json>{Json{{"action", "export"}}, Json{{"action", "export"}}, Json{{"action", "erase"}}}));
}

TEST(VerivuSettingsForm, ReturnInTheEraseQuestionKeepsTheLedger) {
    FormRig rig;
    const auto form = rig.make();
    QString asked;
    // Queued before the click because click() does not return while the question is open. The
    // timer fires inside the box's own event loop.
    QTimer::singleShot(0, qApp, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A failed assertion leaves only this lambda. asked then stays empty, so the text
        // comparison after the click fails too.
        ASSERT_NE(box, nullptr);
        asked = box->text();
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
        // If Return did not close the box, this ends its modal loop, so the test fails on its
        // checks instead of hanging.
        if (box->isVisible()) box->reject();
    });
    form->eraseButton()->click();
    EXPECT_EQ(asked, QStringLiteral("Erase all of Verivu's tasks and notes?"));
    EXPECT_TRUE(rig.posted.empty());
}

TEST(VerivuSettingsForm, ALedgerFileThatCannotBeReadIsSaidAndTakesNoChange) {
    FormRig rig;
    // A directory at the ledger's path makes reading fail even for root, which file permissions
    // would not.
    std::filesystem::create_directories(rig.file());
    const auto form = rig.make();
    ASSERT_NE(form->problemNote(), nullptr);
    EXPECT_EQ(form->problemNote()->text(), QStringLiteral("Can\u2019t read ledger.json: Is a directory"));
    EXPECT_FALSE(form->carrySwitch()->isEnabled());
    EXPECT_FALSE(form->keepPicker()->isEnabled());
    EXPECT_FALSE(form->exportButton()->isEnabled());
    EXPECT_FALSE(form->eraseButton()->isEnabled());
    EXPECT_TRUE(std::filesystem::is_directory(rig.file()));

    // This remove works only on an empty directory, so it also shows that the form put nothing
    // inside. With nothing at the path, the next form is back to the first-run case, which is no
    // error.
    std::filesystem::remove(rig.file());
    const auto readable = rig.make();
    EXPECT_EQ(readable->problemNote(), nullptr);
    EXPECT_TRUE(readable->eraseButton()->isEnabled());
}

TEST(VerivuSettingsForm, WhileTheSettingsTakeNoChangeItsExportStaysUsable) {
    FormRig rig;
    const auto form = rig.make();
    form->show();
    // Declared after the form, so it is destroyed while its root still exists.
    SettingsWriteLock lock;
    lock.setRoot(form.get());
    lock.setLocked(true);
    // Saving a copy elsewhere changes no setting; everything else on the page is greyed.
    EXPECT_TRUE(form->exportButton()->isEnabled());
    EXPECT_FALSE(form->eraseButton()->isEnabled());
    // Greyed, it no longer shows the red of a button that takes a click.
    const QPalette erase = form->eraseButton()->palette();
    // Compares two groups of one palette, so the check depends on no particular colour.
    EXPECT_NE(erase.color(QPalette::Disabled, QPalette::ButtonText),
              erase.color(QPalette::Active, QPalette::ButtonText));
    EXPECT_FALSE(form->carrySwitch()->isEnabled());
    EXPECT_FALSE(form->keepPicker()->isEnabled());
    QTest::mouseClick(form->exportButton(), Qt::LeftButton);
    ASSERT_EQ(rig.posted.size(), 1u);
    EXPECT_EQ(rig.posted.back().value("action", Json()), Json("export"));
}
