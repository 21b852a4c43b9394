/*
 * Checks the two-step path by which calendar changes are made: a proposal is validated and kept as
 * a pending change, and only confirming its id sends the mutation to the store. The fixture joins
 * the service to an in-memory store and to a clock the tests move by hand. Two errors tell the
 * state of a pending change apart: staleChange means it was still held but has expired or its
 * event has changed, and confirmationRequired means no such change is held any more. Rules on
 * access, ownership, dates and revisions are tried through that same path.
 */
#include "FakeCalendarStore.hpp"
#include "Intern/CalendarService.hpp"
#include "Intern/InternError.hpp"

#include <gtest/gtest.h>

namespace quillabode {
namespace {

// A fixed zone keeps the dates and the summary texts independent of the machine's own zone. The
// dereference relies on the zone database knowing this name.
const TimeZone newYork = *TimeZone::named("America/New_York");

Date proposalAt(long long year, unsigned month, unsigned day, unsigned hour = 0, unsigned minute = 0) {
    return newYork.date(year, month, day, hour, minute);
}

// Returns the calendar error a call throws so that it can be compared as a value. An exception of
// another type is not caught and fails the test by itself.
template <typename Call> InternError errorOf(Call call) {
    try {
        call();
    } catch (const InternError& error) {
        return error;
    }
    // Reached when nothing was thrown. The returned error only satisfies the return type; the test
    // has already been marked as failed, even if that value happens to match.
    ADD_FAILURE() << "no error";
    return InternError::transport();
}

std::string repeated(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

class CalendarProposalTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeCalendarStore> store = std::make_shared<FakeCalendarStore>();
    Date now = proposalAt(2024, 3, 11, 8);
    // The clock lambda reads the fixture's now at each call, so assigning to now moves time for
    // the service. The store must be declared above this member, because members are initialised
    // in declaration order and the service is given the pointer.
    CalendarService service{store, newYork, [this] { return now; }, "en_US"};
    InternEvent sync;
    InternEvent invitation;

    void SetUp() override {
        store->calendarList = {InternCalendar{"work", "Work", true, "Home", InternAccountKind::local},
                               InternCalendar{"shared", "Shared", false, "Office", InternAccountKind::calDAV}};
        // The part after the bar is the start in Unix seconds: 1710165600 is 14:00 UTC, which is
        // 10:00 in New York on that day.
        sync.id = "series-1|1710165600.0";
        sync.calendarID = "work";
        sync.title = "Team sync";
        sync.start = proposalAt(2024, 3, 11, 10);
        sync.end = proposalAt(2024, 3, 11, 10, 30);
        sync.hasOtherPeople = true;
        sync.revision = "1700000000.0|mailto:ana@example.com|2";
        // Copied from sync, so it keeps the other people, the calendar and the revision. What
        // makes it an invitation is owned being false while other people take part.
        invitation = sync;
        invitation.id = "invite|1710176400.0";
        invitation.title = "Vendor call";
        invitation.owned = false;
        store->eventList = {sync, invitation};
    }
};

TEST_F(CalendarProposalTest, AProposalLivesForFiveMinutes) {
    const PendingChange change =
        service.proposeFocus("work", "Deep work", proposalAt(2024, 3, 11, 13), proposalAt(2024, 3, 11, 15));
    EXPECT_EQ(change.expiresAt, now + 300);
    EXPECT_FALSE(change.affectsOtherPeople);
    // One second before expiry, the last whole second at which confirming works.
    now = now + 299;
    service.confirm(change.id);
    ASSERT_EQ(store->applied.size(), 1u);
    EXPECT_EQ(store->applied[0], change.mutation);
    // A successful confirmation uses up the proposal, so a repeated click cannot apply the change
    // twice.
    EXPECT_EQ(errorOf([&] { service.confirm(change.id); }), InternError::confirmationRequired());

    const PendingChange late =
        service.proposeFocus("work", "Later", proposalAt(2024, 3, 11, 16), proposalAt(2024, 3, 11, 17));
    // At exactly 300 seconds the change has already expired. The first attempt reports it as stale
    // and also removes it, so the second finds nothing.
    now = now + 300;
    EXPECT_EQ(errorOf([&] { service.confirm(late.id); }), InternError::staleChange());
    EXPECT_EQ(errorOf([&] { service.confirm(late.id); }), InternError::confirmationRequired());
    EXPECT_EQ(store->applied.size(), 1u);
}

TEST_F(CalendarProposalTest, FocusTitlesAreNotBlankAndAtMost200Characters) {
    const Date start = proposalAt(2024, 3, 11, 13);
    const Date end = proposalAt(2024, 3, 11, 14);
    // Five code points and 18 UTF-8 bytes, joined by zero-width joiners. The limit counts
    // characters as a reader sees them, so 200 of these pass although they take 3600 bytes.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467"; // one character
    const std::string accented = "e\u0301";                                  // one character
    struct Case {
        const char* name;
        std::string title;
        bool accepted;
    };
    // Titles made only of whitespace are refused, including the Unicode line separator. Whitespace
    // is not trimmed before counting: one space and 200 letters make 201 characters.
    const Case cases[] = {
        {"spaces", "   ", false},
        {"line breaks and tabs", " \n\t\u2028", false},
        {"empty", "", false},
        {"200 letters", repeated("a", 200), true},
        {"201 letters", repeated("a", 201), false},
        {"200 family emoji", repeated(family, 200), true},
        {"201 family emoji", repeated(family, 201), false},
        {"200 combined accents", repeated(accented, 200), true},
        {"201 combined accents", repeated(accented, 201), false},
        {"leading spaces count", " " + repeated("a", 200), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.accepted)
            EXPECT_NO_THROW(service.proposeFocus("work", c.title, start, end));
        else
            EXPECT_EQ(errorOf([&] { service.proposeFocus("work", c.title, start, end); }),
                      InternError::invalid("Focus title"));
    }
}

TEST_F(CalendarProposalTest, FocusAndMoveTimesAreInTheFutureAndAtMostADay) {
    const InternError dates = InternError::invalid("Future start and end (maximum 24 hours)");
    struct Case {
        Date start;
        Date end;
        bool accepted;
    };
    // A start equal to now is still accepted and one second earlier is not. The length may be
    // exactly 86400 seconds but not 86401, and an end equal to or before the start is refused.
    const Case cases[] = {
        {now, now + 60, true},     {now - 1, now + 60, false},  {now, now + 86400, true},
        {now, now + 86401, false}, {now + 60, now + 60, false}, {now + 60, now + 30, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end - c.start);
        // Adding focus time and moving an event must obey the same date rule, so both mutations
        // run against each pair of dates.
        for (const auto& mutation :
             {CalendarMutation::focus("work", "Focus", c.start, c.end), CalendarMutation::move(sync, c.start, c.end)}) {
            if (c.accepted)
                EXPECT_NO_THROW(service.propose(mutation));
            else
                EXPECT_EQ(errorOf([&] { service.propose(mutation); }), dates);
        }
    }
}

TEST_F(CalendarProposalTest, TheDateRuleRunsAgainAtConfirmation) {
    // The start lies 120 seconds ahead and confirmation comes at 121, well inside the 300 second
    // lifetime. The refusal is therefore the date error and not staleChange.
    const PendingChange change = service.proposeFocus("work", "Focus", now + 120, now + 3600);
    now = now + 121;
    EXPECT_EQ(errorOf([&] { service.confirm(change.id); }),
              InternError::invalid("Future start and end (maximum 24 hours)"));
    EXPECT_TRUE(store->applied.empty());
}

TEST_F(CalendarProposalTest, OwnershipRulesComeBeforeDates) {
    // These dates are in the past too, so getting the organiser message shows that ownership is
    // tested first.
    EXPECT_EQ(errorOf([&] { service.propose(CalendarMutation::move(invitation, now - 100, now - 50)); }),
              InternError::unsupported("Only the organiser can move this meeting."));
    EXPECT_EQ(errorOf([&] { service.propose(CalendarMutation::remove(invitation)); }),
              InternError::unsupported("Decline an invitation instead of deleting someone else's meeting."));
    EXPECT_EQ(errorOf([&] { service.propose(CalendarMutation::decline(sync)); }),
              InternError::invalid("This event is not an invitation"));
    // Not owned, but with nobody else taking part. Declining needs both conditions, so this is no
    // invitation either.
    InternEvent alone = invitation;
    alone.hasOtherPeople = false;
    EXPECT_EQ(errorOf([&] { service.propose(CalendarMutation::decline(alone)); }),
              InternError::invalid("This event is not an invitation"));
}

TEST_F(CalendarProposalTest, ADeclineReachesTheStoreWhichRefusesIt) {
    InternEvent readOnly = invitation;
    // The shared calendar is listed as not writable. It gives the same error as a calendar id that
    // does not exist.
    readOnly.calendarID = "shared";
    EXPECT_EQ(errorOf([&] { service.propose(CalendarMutation::decline(readOnly)); }),
              InternError::invalid("Calendar is missing or read-only"));
    EXPECT_EQ(errorOf([&] { service.proposeFocus("gone", "Focus", now + 60, now + 120); }),
              InternError::invalid("Calendar is missing or read-only"));

    // Proposing a decline succeeds and the refusal comes only at confirmation. The failed attempt
    // still uses up the proposal, so the second one finds nothing to confirm.
    const PendingChange change = service.propose(CalendarMutation::decline(invitation));
    EXPECT_TRUE(change.affectsOtherPeople);
    EXPECT_EQ(errorOf([&] { service.confirm(change.id); }), InternError::unsupported(declineUnsupportedMessage));
    EXPECT_EQ(errorOf([&] { service.confirm(change.id); }), InternError::confirmationRequired());
}

TEST_F(CalendarProposalTest, AnEventChangedSinceReadingIsStale) {
    InternEvent older = sync;
    // Only the leading number differs from the stored revision. Any difference counts, since the
    // revision is what shows that the event has changed since it was read.
    older.revision = "1699999999.0|mailto:ana@example.com|2";
    EXPECT_EQ(errorOf([&] { service.propose(CalendarMutation::remove(older)); }), InternError::staleChange());

    const PendingChange change = service.propose(CalendarMutation::remove(sync));
    // Changed after the proposal was accepted, so this checks that the revision is compared again
    // at confirmation.
    store->eventList[0].revision = "1700000000.0|mailto:ana@example.com|3";
    EXPECT_EQ(errorOf([&] { service.confirm(change.id); }), InternError::staleChange());

    store->eventList[0] = sync;
    const PendingChange again = service.propose(CalendarMutation::remove(sync));
    // An event that has vanished is reported as stale, just like one that has changed.
    store->eventList.erase(store->eventList.begin());
    EXPECT_EQ(errorOf([&] { service.confirm(again.id); }), InternError::staleChange());
    EXPECT_TRUE(store->applied.empty());
}

TEST_F(CalendarProposalTest, SummariesNameTheChangeTheTimesAndTheCalendar) {
    // A label is put before the store's own calendar title and source, hence "Work" twice. Without
    // labels the summary shows title and source alone.
    service.setCalendarLabels({{"work", "Work"}});
    EXPECT_EQ(service.propose(CalendarMutation::remove(sync)).summary,
              "Delete Team sync (this occurrence) \u00b7 Work \u00b7 Work \u00b7 Home");
    service.setCalendarLabels({});
    EXPECT_EQ(service.propose(CalendarMutation::remove(sync)).summary,
              "Delete Team sync (this occurrence) \u00b7 Work \u00b7 Home");
    EXPECT_EQ(
        service.propose(CalendarMutation::move(sync, proposalAt(2024, 3, 12, 14), proposalAt(2024, 3, 12, 14, 30)))
            .summary,
        "Move Team sync: Mar 12, 2024, 2:00\u202fPM \u2013 Mar 12, 2024, 2:30\u202fPM (this occurrence) "
        "\u00b7 Work \u00b7 Home");
    // The title's leading space is kept, which gives two spaces after "Add". The times use a
    // narrow no-break space before PM.
    EXPECT_EQ(
        service.proposeFocus("work", " Deep work", proposalAt(2024, 3, 11, 13), proposalAt(2024, 3, 11, 15)).summary,
        "Add  Deep work: Mar 11, 2024, 1:00\u202fPM \u2013 Mar 11, 2024, 3:00\u202fPM \u00b7 Work \u00b7 Home");
    EXPECT_EQ(service.propose(CalendarMutation::decline(invitation)).summary,
              "Decline Vendor call (this occurrence). Open your calendar app to respond. \u00b7 Work \u00b7 Home");

    // With neither title nor source, the summary still ends in the separator with nothing after
    // it.
    store->calendarList[0].title = "";
    store->calendarList[0].sourceTitle = "";
    EXPECT_EQ(service.propose(CalendarMutation::remove(sync)).summary, "Delete Team sync (this occurrence) \u00b7 ");
}

TEST_F(CalendarProposalTest, SummariesShowOtherPeoplesTextOnOnePlainLine) {
    // An invitation's title tries to read as a harmless change: a line break, a right-to-left override
    // and an isolate, plus a very long tail.
    InternEvent dressed = sync;
    // Line breaks and direction controls are removed, not replaced by spaces, so the words run
    // together. What remains starts with 30 characters, then 89 of the z's and the ellipsis: 120
    // in all.
    dressed.title = "Lunch\n\u202eyadnoM no lla eteleD\u202c\u2028Done\u2066x\u2069" + repeated("z", 300);
    store->eventList[0] = dressed;
    store->calendarList[0].title = "Work\r\nReally";
    const std::string summary = service.propose(CalendarMutation::remove(dressed)).summary;
    const std::string shownTitle = "LunchyadnoM no lla eteleDDonex" + repeated("z", 89) + "\u2026";
    EXPECT_EQ(summary, "Delete " + shownTitle + " (this occurrence) \u00b7 WorkReally \u00b7 Home");
    EXPECT_EQ(store->eventList[0].title, dressed.title) << "the event keeps its real title";
}

TEST_F(CalendarProposalTest, NewLabelsDropEveryPendingProposal) {
    const PendingChange change = service.propose(CalendarMutation::remove(sync));
    // Setting the very same labels is enough to drop the pending changes; the service does not
    // look for a difference first.
    service.setCalendarLabels(service.calendarLabels());
    EXPECT_EQ(errorOf([&] { service.confirm(change.id); }), InternError::confirmationRequired());

    const PendingChange kept = service.propose(CalendarMutation::remove(sync));
    service.cancel(kept.id);
    EXPECT_EQ(errorOf([&] { service.confirm(kept.id); }), InternError::confirmationRequired());
    const PendingChange all = service.propose(CalendarMutation::remove(sync));
    service.cancelAll();
    EXPECT_EQ(errorOf([&] { service.confirm(all.id); }), InternError::confirmationRequired());
}

TEST_F(CalendarProposalTest, AProposalPrunesExpiredOnesAndAFailureLeavesOthersAlone) {
    const PendingChange old = service.proposeFocus("work", "Old", now + 1000, now + 2000);
    const PendingChange fresh = service.proposeFocus("work", "Fresh", now + 1000, now + 2000);
    // Both proposals reach their 300 seconds here. Their start times are still ahead, so only
    // expiry can refuse them.
    now = now + 300;
    EXPECT_EQ(errorOf([&] { service.proposeFocus("work", " ", now + 10, now + 20); }),
              InternError::invalid("Focus title"));
    // Nothing pruned by a failure: the expired one is still there, and refused as stale.
    EXPECT_EQ(errorOf([&] { service.confirm(old.id); }), InternError::staleChange());
    (void)fresh;
    // A successful proposal clears out expired ones, so fresh now gives confirmationRequired where
    // old, asked before the clearing, gave staleChange.
    const PendingChange third = service.proposeFocus("work", "Third", now + 1000, now + 2000);
    EXPECT_EQ(errorOf([&] { service.confirm(fresh.id); }), InternError::confirmationRequired())
        << "pruned by the later proposal";
    service.confirm(third.id);
    EXPECT_EQ(store->applied.size(), 1u);
}

TEST_F(CalendarProposalTest, ProposalsNeedFullAccess) {
    // Write-only access could add an event, but proposals still insist on full access.
    store->currentAccess = InternCalendarAccess::writeOnly;
    EXPECT_EQ(errorOf([&] { service.proposeFocus("work", "Focus", now + 60, now + 120); }),
              InternError::calendarAccess());
}

} // namespace
} // namespace quillabode
