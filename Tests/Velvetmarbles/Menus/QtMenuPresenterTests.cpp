#include "Menus/QtMenuPresenter.hpp"

#include "Foundation/PNGCodec.hpp"
#include "Menus/MenuKeyShortcuts.hpp"

#include "TestSupport.hpp"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillabode;

namespace {

struct Recorder {
    std::vector<std::string> events;
    std::vector<MenuItem> chosen;

    QtMenuPresenter presenter{
        QtMenuPresenter::Delegate{[this](QMenu& menu) { events.push_back("update " + menu.title().toStdString()); },
                                  [this](QMenu& menu) { events.push_back("open " + menu.title().toStdString()); },
                                  [this](QMenu& menu) { events.push_back("close " + menu.title().toStdString()); },
                                  [this](const MenuItem& item) { chosen.push_back(item); }}};
};

MenuModel sample() {
    MenuModel menu;
    menu.title = "Tray";
    auto checked = MenuItem::command("Interface sounds", "toggleInterfaceSounds");
    checked.checked = true;
    auto disabled = MenuItem::command("Reset all sizes", "allDefaultSize");
    disabled.enabled = false;
    auto tom = MenuItem::command("Tom & Jerry", "swapCharacter");
    tom.representedID = "tom";
    tom.boundCharacter = "clock";
    menu.items = {MenuItem::label("Zozed · Focus"),
                  MenuItem::parent("Swap character", "Swap character", {tom}),
                  MenuItem::parent("Bring another…", "Bring another…", {}),
                  MenuItem::makeSeparator(),
                  checked,
                  disabled,
                  MenuItem::command("Quick actions", "openQuickActions", "j")};
    return menu;
}

std::vector<std::string> texts(const QMenu& menu) {
    std::vector<std::string> result;
    for (const QAction* action : menu.actions())
        result.push_back(action->isSeparator() ? "---" : action->text().toStdString());
    return result;
}

void flushDeletions() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

} // namespace

TEST(QtMenuPresenter, FillsAMenuFromTheModelAndKeepsItsIdentity) {
    Recorder recorder;
    QMenu menu;
    recorder.presenter.fill(menu, sample());
    EXPECT_EQ(texts(menu), (std::vector<std::string>{"Zozed · Focus", "Swap character", "Bring another…", "---",
                                                     "Interface sounds", "Reset all sizes", "Quick actions"}));
    const auto actions = menu.actions();
    EXPECT_FALSE(actions[0]->isEnabled()); // the header
    EXPECT_TRUE(actions[4]->isChecked());
    EXPECT_FALSE(actions[5]->isEnabled());
    EXPECT_FALSE(actions[6]->isCheckable());
    // The item's key shows beside its title, in a tray or context menu too.
    EXPECT_EQ(actions[6]->shortcut(), QKeySequence(QStringLiteral("Ctrl+J")));
    EXPECT_EQ(actions[6]->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Ctrl+J"));
    EXPECT_TRUE(actions[6]->isShortcutVisibleInContextMenu());
    EXPECT_TRUE(actions[4]->shortcut().isEmpty());
    ASSERT_NE(actions[1]->menu(), nullptr);
    // A name with "&" shows the ampersand, not a mnemonic.
    EXPECT_EQ(texts(*actions[1]->menu()), std::vector<std::string>{"Tom && Jerry"});
    ASSERT_NE(actions[2]->menu(), nullptr);
    EXPECT_TRUE(actions[2]->menu()->actions().isEmpty());

    // Refilled: the same menu with new items, the old ones gone once the event is over.
    QPointer<QMenu> oldSubmenu = actions[1]->menu();
    QPointer<QAction> oldHeader = actions[0];
    MenuModel other;
    other.items = {MenuItem::command("Show characters", "toggleVisible")};
    recorder.presenter.fill(menu, other);
    EXPECT_EQ(texts(menu), std::vector<std::string>{"Show characters"});
    EXPECT_FALSE(oldHeader.isNull());
    flushDeletions();
    EXPECT_TRUE(oldHeader.isNull());
    EXPECT_TRUE(oldSubmenu.isNull());
}

TEST(QtMenuPresenter, ChoosingAnItemHandsBackTheItem) {
    Recorder recorder;
    QMenu menu;
    recorder.presenter.fill(menu, sample());
    menu.actions()[1]->menu()->actions()[0]->trigger();
    menu.actions()[6]->trigger();
    menu.actions()[0]->trigger(); // the header has no action
    ASSERT_EQ(recorder.chosen.size(), 2u);
    EXPECT_EQ(recorder.chosen[0].action, "swapCharacter");
    EXPECT_EQ(recorder.chosen[0].representedID, "tom");
    EXPECT_EQ(recorder.chosen[0].boundCharacter, "clock");
    EXPECT_EQ(recorder.chosen[1].action, "openQuickActions");
}

TEST(QtMenuPresenter, AContextMenuReportsOpeningAndClosingAndGoesAway) {
    Recorder recorder;
    QPointer<QMenu> menu = recorder.presenter.popUp(sample(), QPoint(100, 100));
    ASSERT_FALSE(menu.isNull());
    EXPECT_TRUE(menu->isVisible());
    QMenu* swap = menu->actions()[1]->menu();
    swap->popup(QPoint(300, 100));
    swap->hide();
    menu->hide();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"update Tray", "open Tray", "update Swap character",
                                                         "open Swap character", "close Swap character", "close Tray"}));
    flushDeletions();
    EXPECT_TRUE(menu.isNull());
}

TEST(QtMenuPresenter, TheKeyAnOpenMenuShowsRunsItsItemOnceAndClosesTheMenu) {
    Recorder recorder;
    std::vector<std::string> performed;
    MenuKeyShortcuts keys([](const std::string& key) { return key == "j"; },
                          [&performed](const std::string& key) { performed.push_back(key); });
    QPointer<QMenu> menu = recorder.presenter.popUp(sample(), QPoint(100, 100));
    ASSERT_FALSE(menu.isNull());
    ASSERT_EQ(QApplication::activePopupWidget(), menu.data());
    QTest::keyClick(menu.data(), Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(performed, std::vector<std::string>{"j"});
    // The item's own shortcut, there to be shown, did not run it a second time.
    EXPECT_TRUE(recorder.chosen.empty());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    flushDeletions();
    EXPECT_TRUE(menu.isNull());
}

TEST(QtMenuPresenter, ObservesATrayMenuItDidNotMake) {
    Recorder recorder;
    QMenu tray;
    tray.setTitle("Icon");
    recorder.presenter.observe(tray);
    tray.popup(QPoint(10, 10));
    tray.hide();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"update Icon", "open Icon", "close Icon"}));
}

TEST(QtMenuPresenter, AMenuThatOpensAgainWithoutClosingIsReportedClosedFirst) {
    // As a tray host that draws the menu itself may do: it reports openings and never a closing.
    Recorder recorder;
    QMenu tray;
    recorder.presenter.fill(tray, sample());
    tray.setTitle("Icon");
    recorder.presenter.observe(tray);
    QMenu* swap = tray.actions()[1]->menu();
    emit tray.aboutToShow();
    emit swap->aboutToShow();
    recorder.events.clear();
    emit tray.aboutToShow();
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"close Swap character", "close Icon", "update Icon", "open Icon"}));
    // A closing that does come is reported once.
    recorder.events.clear();
    emit tray.aboutToHide();
    emit tray.aboutToHide();
    emit swap->aboutToHide();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"close Icon"}));
}

TEST(QtMenuPresenter, ThumbnailsStand22PointsHighAndAMissingPictureHasNone) {
    Recorder recorder;
    quillabode::testing::TemporaryFolder folder;
    RGBAImage picture(10, 20);
    picture.setPixel(0, 0, RGBAPixel::premultiplied(255, 0, 0, 255));
    PNGCodec::write(folder / "art.png", picture);
    const QIcon icon = recorder.presenter.thumbnail((folder / "art.png").string());
    ASSERT_FALSE(icon.isNull());
    const QPixmap pixmap = icon.pixmap(QSize(22, 22), 1.0);
    EXPECT_EQ(pixmap.height(), 22);
    EXPECT_EQ(pixmap.width(), 11);
    EXPECT_TRUE(recorder.presenter.thumbnail((folder / "missing.png").string()).isNull());
}

namespace {

/// The menu as it draws itself, and where each item stands in the picture.
struct DrawnMenu {
    QImage image;
    std::vector<QRect> rows;
};

DrawnMenu draw(QtMenuPresenter& presenter, const std::vector<MenuItem>& items) {
    auto menu = std::make_unique<QMenu>();
    presenter.fill(*menu, MenuModel{"Menu", items});
    menu->resize(menu->sizeHint());
    DrawnMenu drawn{menu->grab().toImage().convertToFormat(QImage::Format_RGB32), {}};
    for (QAction* action : menu->actions())
        drawn.rows.push_back(menu->actionGeometry(action));
    return drawn;
}

/// The part of `row` left of `width` where it differs from `plain`, a row of the same height without a mark; the
/// menu's frame, which the rows at its ends touch, is left out.
QImage markBetween(const QImage& image, const QRect& row, const QRect& plain, int width) {
    QRect box;
    for (int y = 1; y + 1 < row.height(); ++y)
        for (int x = 1; x < width; ++x)
            if (image.pixel(row.left() + x, row.top() + y) != image.pixel(plain.left() + x, plain.top() + y))
                box |= QRect(x, y, 1, 1);
    return box.isEmpty() ? QImage() : image.copy(box.translated(row.topLeft()));
}

/// The first column of the row holding the picture's blue.
int firstBlue(const QImage& image, const QRect& row) {
    for (int x = row.left(); x <= row.right(); ++x)
        for (int y = row.top(); y <= row.bottom(); ++y)
            if (image.pixel(x, y) == qRgb(0, 0, 255)) return x - row.left();
    return -1;
}

} // namespace

TEST(QtMenuPresenter, ACheckedItemWithAThumbnailShowsItsCheckMarkBesideIt) {
    Recorder recorder;
    quillabode::testing::TemporaryFolder folder;
    RGBAImage picture(10, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x)
            picture.setPixel(x, y, RGBAPixel::premultiplied(0, 0, 255, 255));
    PNGCodec::write(folder / "art.png", picture);
    const std::string art = (folder / "art.png").string();

    // A menu without thumbnails: the check mark as the other checked items show it, beside an item named alike
    // without one.
    auto compact = MenuItem::command("Compact size", "toggleCompactSize");
    compact.checked = true;
    const DrawnMenu plain = draw(recorder.presenter, {compact, MenuItem::command("Compact size", "toggleCompactSize")});
    // The characters: the active one checked, each with its thumbnail (both named alike, so that their texts
    // draw alike).
    auto active = MenuItem::command("Vida", "swapCharacter");
    active.image = art;
    active.checked = true;
    auto other = MenuItem::command("Vida", "swapCharacter");
    other.image = art;
    const DrawnMenu swap = draw(recorder.presenter, {active, other});

    const int thumbnail = firstBlue(swap.image, swap.rows[1]);
    ASSERT_GT(thumbnail, 0);
    // The thumbnails stand in one column, the checked one's too, with the check mark before it.
    EXPECT_EQ(firstBlue(swap.image, swap.rows[0]), thumbnail);
    const QImage mark = markBetween(plain.image, plain.rows[0], plain.rows[1], plain.rows[0].width());
    ASSERT_FALSE(mark.isNull());
    const QImage shown = markBetween(swap.image, swap.rows[0], swap.rows[1], thumbnail);
    ASSERT_FALSE(shown.isNull()) << "no check mark before the thumbnail";
    EXPECT_EQ(shown, mark) << "the checked character's mark differs from a checked item's";
    // Its text stands where the other character's does, and nothing else of the two rows differs.
    EXPECT_EQ(markBetween(swap.image, swap.rows[0], swap.rows[1], swap.rows[0].width()), shown);
}
