#include "Settings/SettingsRow.hpp"
#include "Settings/SettingsSwitch.hpp"
#include "Settings/SettingsWriteLock.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace quillabode;

namespace {

/// A page as the forms make them: rows with a switch, a row with a usable button beside a writing one, a note, and
/// a button its form keeps off.
struct LockedPage {
    QWidget page;
    QVBoxLayout* layout = new QVBoxLayout(&page);
    SettingsSwitch* sounds = new SettingsSwitch();
    SettingsRow* soundsRow = new SettingsRow(QStringLiteral("Sounds"), std::nullopt, sounds);
    QPushButton* exportButton = new QPushButton(QStringLiteral("Save as Markdown…"));
    QPushButton* erase = new QPushButton(QStringLiteral("Erase…"));
    QWidget* both = new QWidget();
    SettingsRow* bothRow = nullptr;
    QLabel* note = new QLabel(QStringLiteral("A note"));
    QPushButton* off = new QPushButton(QStringLiteral("Off by its form"));

    LockedPage() {
        auto* line = new QHBoxLayout(both);
        line->addWidget(exportButton);
        line->addWidget(erase);
        SettingsWriteLock::markWritesNoSettings(exportButton);
        bothRow = new SettingsRow(QStringLiteral("Everything"), std::nullopt, both);
        off->setEnabled(false);
        layout->addWidget(soundsRow);
        layout->addWidget(bothRow);
        layout->addWidget(note);
        layout->addWidget(off);
    }
};

} // namespace

TEST(SettingsWriteLock, GreysWhatWritesAndLeavesTheRestAsItsFormsHaveIt) {
    LockedPage p;
    SettingsWriteLock lock;
    lock.setRoot(&p.page);
    EXPECT_TRUE(p.sounds->isEnabled());
    lock.setLocked(true);
    // A row greys with its title; the row that holds a usable button stays, its other button greys.
    EXPECT_FALSE(p.soundsRow->isEnabled());
    EXPECT_FALSE(p.sounds->isEnabled());
    EXPECT_TRUE(p.bothRow->isEnabled());
    EXPECT_TRUE(p.exportButton->isEnabled());
    EXPECT_FALSE(p.erase->isEnabled());
    EXPECT_TRUE(p.note->isEnabled());
    EXPECT_TRUE(p.page.isEnabled());
    EXPECT_FALSE(p.off->isEnabled());

    // A row added later is greyed, a usable one added later is not.
    auto* added = new SettingsRow(QStringLiteral("Added"), std::nullopt, new SettingsSwitch());
    p.layout->addWidget(added);
    auto* link = new QPushButton(QStringLiteral("Website ↗"));
    SettingsWriteLock::markWritesNoSettings(link);
    auto* linkRow = new SettingsRow(QStringLiteral("Website"), std::nullopt, link);
    p.layout->addWidget(linkRow);
    QCoreApplication::processEvents();
    EXPECT_FALSE(added->isEnabled());
    EXPECT_TRUE(link->isEnabled());

    // A form that turns its control on again does not make it usable while the lock holds.
    p.erase->setEnabled(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(p.erase->isEnabled());

    lock.setLocked(false);
    EXPECT_TRUE(p.soundsRow->isEnabled());
    EXPECT_TRUE(p.sounds->isEnabled());
    EXPECT_TRUE(p.erase->isEnabled());
    EXPECT_TRUE(added->isEnabled());
    EXPECT_FALSE(p.off->isEnabled());
}

TEST(SettingsWriteLock, APageMadeLaterTakesTheLockAsItStands) {
    SettingsWriteLock lock;
    lock.setLocked(true);
    LockedPage first;
    lock.setRoot(&first.page);
    EXPECT_FALSE(first.sounds->isEnabled());
    {
        LockedPage second;
        lock.setRoot(&second.page);
        EXPECT_FALSE(second.sounds->isEnabled());
        EXPECT_TRUE(second.exportButton->isEnabled());
    }
    // The page that went is forgotten; unlocking touches only what is there.
    lock.setRoot(&first.page);
    lock.setLocked(false);
    EXPECT_TRUE(first.sounds->isEnabled());
}
