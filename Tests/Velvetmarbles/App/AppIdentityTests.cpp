#include "FakeReduceMotion.hpp"

#include "App/AppIdentity.hpp"
#include "App/StandardNeighbours.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Remote/ControlKeys.hpp"
#include "Remote/ControlSystem.hpp"
#include "Settings/AppUpdater.hpp"
#include "Settings/LibraryWindowController.hpp"
#include "Settings/OnboardingController.hpp"

#include "CallLog.hpp"
#include "FakePlatform.hpp"
#include "FakePointer.hpp"
#include "ManualScheduler.hpp"
#include "TestSupport.hpp"

#include "Foundation/SettingsStore.hpp"

#include <QApplication>
#include <QPainter>
#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

TEST(AppIdentity, MarkFillsItsEighteenPointGridWithTransparentEyes) {
    for (double scale : {1.0, 2.0}) {
        const int pixels = qRound(18 * scale);
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        AppIdentity::drawMark(painter, QRectF(0, 0, pixels, pixels), Qt::black);
        painter.end();
        // Grid (x, y) with y counted up from the bottom; pixel rows count down from the top.
        auto alphaAt = [&](double x, double y) {
            return qAlpha(image.pixel(int((x + 0.5) * scale), int((18 - y - 0.5) * scale)));
        };
        EXPECT_EQ(alphaAt(4, 10), 255);  // the bubble
        EXPECT_EQ(alphaAt(6.5, 10), 0);  // the left eye is a hole
        EXPECT_EQ(alphaAt(11.5, 10), 0); // the right eye too
        EXPECT_EQ(alphaAt(9, 10), 255);  // between them
        EXPECT_EQ(alphaAt(4.5, 4), 255); // the stepped tail
        EXPECT_EQ(alphaAt(1, 1), 0);     // outside
        EXPECT_EQ(alphaAt(17, 17), 0);
    }
    EXPECT_EQ(AppIdentity::name(), "Quillabode");
}

TEST(AppIdentity, TheTrayShowsTheMarkInOneLightInkWithADarkRim) {
    const QIcon icon = AppIdentity::statusIcon();
    for (int size : {16, 22, 24, 32}) {
        SCOPED_TRACE(size);
        const QImage shown = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(shown.size(), QSize(size, size));
        QImage mark(size, size, QImage::Format_ARGB32);
        mark.fill(Qt::transparent);
        QPainter painter(&mark);
        AppIdentity::drawMark(painter, QRectF(0, 0, size, size), Qt::black);
        painter.end();
        int ink = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const QColor pixel = shown.pixelColor(x, y);
                // The mark itself is the light ink, pixel for pixel; around it only the rim or nothing.
                if (qAlpha(mark.pixel(x, y)) == 255) {
                    EXPECT_EQ(pixel, AppIdentity::statusInk()) << x << "," << y;
                    ++ink;
                } else if (pixel.alpha() != 0) {
                    EXPECT_EQ(pixel, AppIdentity::statusRim()) << x << "," << y;
                }
            }
        EXPECT_GT(ink, size * size / 4);
    }
}

TEST(StandardNeighbours, StandInsDoTheLeast) {
    CallLog log;
    ManualScheduler scheduler;
    RecordingWorkspace workspace(log);
    MemorySettingsStore defaults;
    const CompanionCatalog characters;
    TemporaryFolder folder;
    FakeReduceMotion reduceMotion;
    FakeScreens screens;
    FakePointer pointer;
    StandardNeighbours neighbours(scheduler, scheduler, workspace, defaults, characters, {}, folder.path(),
                                  reduceMotion, screens, pointer, folder.path());

    // Without an update framework, a check opens the product's page, when the build names one.
    auto updater = neighbours.makeUpdater();
    updater->start();
    EXPECT_FALSE(updater->isStarted());
    std::optional<AppUpdater::CheckResult> result;
    updater->checkForUpdates([&result](AppUpdater::CheckResult reached) { result = reached; });
    if (AppUpdater::namesRealService(ControlKeys::productWebOrigin())) {
        EXPECT_EQ(result, AppUpdater::CheckResult::pageOpened);
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(log.entries().front().rfind("workspace.open:https://", 0), 0u);
    } else {
        EXPECT_EQ(result, AppUpdater::CheckResult::noPage);
        EXPECT_TRUE(log.entries().empty());
    }

    // The tutorial itself: the install offer waits for the user, and "Skip" ends it through the main queue.
    auto onboarding = neighbours.makeOnboarding();
    int finished = 0;
    onboarding->begin(true);
    onboarding->onInstallFinished = [&] { ++finished; };
    scheduler.runPosted();
    EXPECT_TRUE(onboarding->showsInstallPrompt());
    EXPECT_TRUE(onboarding->send(TutorialEvent::skip));
    EXPECT_EQ(finished, 0);
    scheduler.runPosted();
    EXPECT_EQ(finished, 1);
    onboarding->begin(false);
    EXPECT_EQ(onboarding->state(), TutorialState(false));
    EXPECT_FALSE(onboarding->send(TutorialEvent::clicked));
    onboarding->cleanup();
}

TEST(StandardNeighbours, TheSettingsWindowStandIn) {
    ManualScheduler scheduler;
    CallLog log;
    RecordingWorkspace workspace(log);
    MemorySettingsStore defaults;
    const CompanionCatalog characters;
    TemporaryFolder folder;
    FakeReduceMotion reduceMotion;
    FakeScreens screens;
    FakePointer pointer;
    StandardNeighbours neighbours(scheduler, scheduler, workspace, defaults, characters, {}, folder.path(),
                                  reduceMotion, screens, pointer, folder.path());
    auto control = neighbours.makeControlSystem();
    auto library = neighbours.makeLibrary(*control);
    // Its model upgraded the settings keys and restored the pane.
    EXPECT_EQ(defaults.string("collection.settingsPane.v2"), "zozed");
    EXPECT_FALSE(library->isVisible());
    library->present("vida");
    EXPECT_TRUE(library->isVisible());
    EXPECT_EQ(defaults.string("collection.settingsPane.v2"), "vida");
    bool titled = false;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle() == "Quillabode Settings") titled = true;
    EXPECT_TRUE(titled);
}

TEST(StandardNeighbours, APackCharacterWithNeitherAnchorNorFrameComesOutAtTheBottomLeft) {
    // The screen's visible frame in global points, y up: all of it, or above a panel along its bottom.
    for (const Rect visible : {Rect(0, 0, 1440, 900), Rect(0, 40, 1440, 860)}) {
        SCOPED_TRACE(toString(visible));
        ManualScheduler scheduler;
        CallLog log;
        RecordingWorkspace workspace(log);
        MemorySettingsStore defaults;
        const CompanionCatalog characters;
        TemporaryFolder folder;
        FakeReduceMotion reduceMotion;
        FakeScreens screens;
        screens.list = {{Rect(0, 0, 1440, 900), visible, 1}};
        FakePointer pointer;
        StandardNeighbours neighbours(scheduler, scheduler, workspace, defaults, characters, {}, folder.path(),
                                      reduceMotion, screens, pointer, folder.path());
        const auto character = neighbours.makePackController("verivu");
        ASSERT_NE(character, nullptr);
        character->prepareForActivation();
        character->activate();
        // Its panel comes up on the first frame, (0, 0) to (208, 328) y up; sized for its art, it keeps the art's
        // feet where that frame had them, a few points off the corner, and stays on the visible frame.
        const Rect frame = character->panel().frame();
        EXPECT_GE(frame.minX(), visible.minX()) << toString(frame);
        EXPECT_LE(frame.minX() - visible.minX(), frame.width() / 4) << toString(frame);
        EXPECT_GE(frame.minY(), visible.minY()) << toString(frame);
        EXPECT_LE(frame.minY() - visible.minY(), 2) << toString(frame);
        const Rect art = character->layout().visible.offsetBy(frame.minX(), frame.minY());
        EXPECT_EQ(art.intersection(visible), art) << toString(art);
        character->deactivate();
    }
}
