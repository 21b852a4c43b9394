/*
 * Tests how calendar access is settled between the user's stored consent and a calendar module
 * loaded on demand. Making a store or a watch loads nothing, and neither does reading the access
 * while consent is unasked or refused; a request for access loads the module. Where it cannot be
 * loaded, the store still records the user's answer, and its reads throw the calendar access
 * error.
 */
#include "Intern/InternError.hpp"
#include "Intern/ModuleCalendarStore.hpp"

#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// Stands in for the user: the consent's question is answered at once with reply, so reply must be
// set before a test requests access. The lambda captures this, so the rig must not move while its
// consent is in use.
struct ConsentRig {
    MemorySettingsStore defaults;
    std::optional<bool> reply;
    std::shared_ptr<InternCalendarConsent> consent =
        std::make_shared<InternCalendarConsent>(defaults, [this](std::function<void(bool)> answer) { answer(*reply); });
};

// Fails when the call returns normally or throws an InternError of another kind; only the kind is
// compared, not the message.
void expectCalendarAccessError(const std::function<void()>& call) {
    try {
        call();
        ADD_FAILURE() << "no error";
    } catch (const InternError& error) {
        EXPECT_EQ(error.kind(), InternError::calendarAccess().kind());
    }
}

} // namespace

TEST(CalendarModule, WithoutTheModuleTheCalendarsAreOutOfReachAndNothingIsRead) {
    TemporaryFolder folder;
    // Missing, and present but not a library.
    std::ofstream(folder / "libquillabode-calendar.so") << "not a library";
    // The first path lies in a folder that was never made; the second names the text file just
    // written, complete because its temporary stream closed at the end of the statement.
    for (const auto& path : {folder / "missing" / "libquillabode-calendar.so", folder / "libquillabode-calendar.so"}) {
        ConsentRig rig;
        const auto module = std::make_shared<CalendarModule>(path);
        const auto store = module->makeStore(rig.consent, TimeZone::utc());
        ASSERT_TRUE(store);
        EXPECT_FALSE(module->loaded());
        EXPECT_EQ(store->access(), InternCalendarAccess::notRequested) << path;

        // The user's answer is kept, but a yes still cannot reach the calendars.
        rig.reply = true;
        // Left empty until the callback runs, so a callback that never came is not mistaken for a
        // no.
        std::optional<bool> granted;
        store->requestAccess([&](bool yes, std::exception_ptr failure) {
            granted = yes;
            EXPECT_FALSE(failure);
        });
        EXPECT_EQ(granted, false);
        EXPECT_EQ(rig.defaults.boolean(InternCalendarConsent::key), true);
        // Restricted, not denied: the user said yes and the module is what is lacking. Denied is
        // what the refusal below gives.
        EXPECT_EQ(store->access(), InternCalendarAccess::restricted);
        expectCalendarAccessError([&] { store->calendars(); });
        expectCalendarAccessError([&] { store->events(DateInterval{Date(0), Date(3600)}, std::nullopt); });
        expectCalendarAccessError([&] { store->event("id"); });

        // A rig of its own, since the first one's settings already hold a yes.
        ConsentRig refused;
        refused.reply = false;
        const auto other = module->makeStore(refused.consent, TimeZone::utc());
        other->requestAccess([](bool, std::exception_ptr) {});
        EXPECT_EQ(other->access(), InternCalendarAccess::denied);

        // The watch starts and reports nothing.
        bool changed = false;
        module->makeWatch()->start([&] { changed = true; });
        EXPECT_FALSE(changed);
    }
}

TEST(CalendarModule, TheModuleIsLoadedWhenAStoreFirstNeedsIt) {
    // The application looks for it beside the audio module.
    const std::filesystem::path path = QUILLABODE_CALENDAR_MODULE;
    ASSERT_EQ(CalendarModule::besideFile(path.parent_path() / "libquillabode-audio.so"), path);
    const auto module = std::make_shared<CalendarModule>(path);
    const auto watch = module->makeWatch();
    EXPECT_FALSE(module->loaded());
    ConsentRig rig;
    const auto store = module->makeStore(rig.consent, TimeZone::utc());
    // Never asked, or told no: the access is known without the module.
    EXPECT_EQ(store->access(), InternCalendarAccess::notRequested);
    EXPECT_FALSE(module->loaded());
    ConsentRig refusing;
    refusing.defaults.setBool(InternCalendarConsent::key, false);
    // This consent has no way to ask, so the stored no must settle the access by itself.
    refusing.consent = std::make_shared<InternCalendarConsent>(refusing.defaults, nullptr);
    EXPECT_EQ(module->makeStore(refusing.consent, TimeZone::utc())->access(), InternCalendarAccess::denied);
    EXPECT_FALSE(module->loaded());

    // Asking goes to the module's own store; a no keeps the calendar service unasked.
    rig.reply = false;
    std::optional<bool> granted;
    store->requestAccess([&](bool yes, std::exception_ptr) { granted = yes; });
    // The request loads the module even though the answer is no.
    EXPECT_TRUE(module->loaded());
    EXPECT_EQ(granted, false);
    EXPECT_EQ(store->access(), InternCalendarAccess::denied);
}
