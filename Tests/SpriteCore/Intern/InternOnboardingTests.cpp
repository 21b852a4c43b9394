/*
 * Checks calendar labels, the saved onboarding state and the setup checklist, with plain values
 * built in each test. The label tests follow one flow: confirm stores a label the user chose,
 * reconcile matches the stored labels to the calendars that exist now and may set or clear the
 * default, and resolve, tag and ready read the result. The state tests carry those labels through
 * JSON and into requiredStep, which names the step that still blocks setup. The checklist tests
 * read rows by position, so the order calendar, labels, brain, voice, gmail matters to them.
 * Refusals and row details are compared word for word, so a change of wording must be made here
 * too.
 */
#include "Intern/InternOnboarding.hpp"

#include "Intern/InternBrain.hpp"
#include "Intern/InternError.hpp"
#include "Intern/InternSetupChecklist.hpp"

#include <gtest/gtest.h>

using namespace quillabode;

namespace {

// An empty title becomes "Title", so a test that passes none still gets a calendar with a name.
// The other defaults give a writable CalDAV calendar with an empty account name.
InternCalendar calendarNamed(std::string id, bool writable = true, std::string sourceTitle = "",
                             InternAccountKind kind = InternAccountKind::calDAV, std::string title = "") {
    return InternCalendar{std::move(id), title.empty() ? "Title" : std::move(title), writable, std::move(sourceTitle),
                          kind};
}

// Turns a refusal into a string that can be compared. Other exception types pass through and fail
// the test, and a body that returns normally gives "(no error)", which matches none of the
// expected refusals.
std::string onboardingRefusal(const std::function<void()>& body) {
    try {
        body();
    } catch (const InternError& error) {
        return error.text();
    }
    return "(no error)";
}

InternBrainLocation brain(InternBrainKind kind, InternBrainReadiness readiness, std::vector<std::string> steps = {}) {
    return InternBrainLocation{kind, "/bin/tool", readiness, std::move(steps)};
}

} // namespace

TEST(InternCalendarLabels, NormalizesLabels) {
    // Outer whitespace and case are dropped first, and then the whole label is compared with the
    // synonyms. So " OFFICE\n" becomes "work", while "Offices" is no synonym and is merely
    // lowercased.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Professional", "work"},
        {" OFFICE\n", "work"},
        {"Personal ", "personal"},
        {"Family", "family"},
        {"Work", "work"},
        {"Offices", "offices"},
        {"", ""},
    };
    for (const auto& [label, normal] : cases)
        EXPECT_EQ(InternCalendarLabels::normalized(label), normal) << label;
}

TEST(InternCalendarLabels, GuessesFromTheAccountOnly) {
    struct Case {
        InternAccountKind kind;
        std::string source;
        std::optional<std::string> guess;
    };
    // The account kind outranks the address: Exchange gives Work even with an icloud.com address.
    // For CalDAV, Gmail, Googlemail and iCloud mean Personal, the other public mail hosts listed
    // give no guess, and a domain outside those, such as acme-corp.co.uk, is taken for an
    // employer's.
    const std::vector<Case> cases = {
        {InternAccountKind::exchange, "ann@icloud.com", "Work"},
        {InternAccountKind::calDAV, "Ann@Gmail.com", "Personal"},
        {InternAccountKind::calDAV, "ann@googlemail.com", "Personal"},
        {InternAccountKind::calDAV, "iCloud", "Personal"},
        {InternAccountKind::calDAV, "ann@outlook.com", std::nullopt},
        {InternAccountKind::calDAV, "ann@hotmail.com", std::nullopt},
        {InternAccountKind::calDAV, "ann@yahoo.com", std::nullopt},
        {InternAccountKind::calDAV, "ann@proton.me", std::nullopt},
        {InternAccountKind::calDAV, "ann@aol.com", std::nullopt},
        {InternAccountKind::calDAV, "ann@acme-corp.co.uk", "Work"},
        {InternAccountKind::local, "On My Computer", std::nullopt},
        {InternAccountKind::other, "", std::nullopt},
    };
    for (const auto& c : cases) {
        // The title is "Work stuff" in each case, yet iCloud still yields Personal and a local
        // calendar yields nothing. A guess that looked at the title would fail here.
        auto cal = calendarNamed("c", true, c.source, c.kind, "Work stuff");
        EXPECT_EQ(InternCalendarLabels::guess(cal), c.guess) << c.source;
    }
}

TEST(InternCalendarLabels, ReconcileKeepsLabelsDropsTheGoneAndPicksASingleWorkDefault) {
    InternCalendarLabels labels;
    labels.confirm("family", "Family");
    labels.confirm("readonly", "Team");
    labels.confirm("gone", "Old");
    // Written straight into the map instead of through confirm, so the label exists while its ID
    // is absent from confirmedIDs. That is the state a guessed label is in.
    labels.labels["guessed"] = "Personal";
    // Points at a read-only calendar on purpose: reconcile has to clear it, because new events
    // could not be written there.
    labels.defaultCalendarID = "readonly";
    const std::vector<InternCalendar> calendars = {
        calendarNamed("family", true, "ann@icloud.com"),
        calendarNamed("readonly", false, "x@acme.com"),
        calendarNamed("guessed", true, "ann@acme.com"),
        calendarNamed("new", true, "", InternAccountKind::exchange),
    };
    // One call covers several outcomes. "gone" matches no calendar and leaves both the labels and
    // the confirmed set. "guessed" keeps its stored Personal, although its acme.com account would
    // now be guessed as Work. "new" receives Work from its Exchange account but stays unconfirmed.
    labels.reconcile(calendars);
    EXPECT_EQ(labels.labels,
              (std::map<std::string, std::string>{
                  {"family", "Family"}, {"readonly", "Team"}, {"guessed", "Personal"}, {"new", "Work"}}));
    EXPECT_EQ(labels.confirmedIDs, (std::set<std::string>{"family", "readonly"}));
    EXPECT_EQ(labels.defaultCalendarID, std::nullopt) << "read-only default cleared; not all writable ones confirmed";

    // After these two calls the writable calendars are all confirmed, and "new" is the one whose
    // label normalizes to work, through "Professional". That single match is what lets reconcile
    // pick a default.
    labels.confirm("guessed", "Personal");
    labels.confirm("new", "Professional");
    labels.reconcile(calendars);
    EXPECT_EQ(labels.defaultCalendarID, "new");
    EXPECT_TRUE(labels.ready(calendars));

    // A default that is still writable stays even when another work calendar appears.
    labels.confirm("guessed", "Work");
    labels.reconcile(calendars);
    EXPECT_EQ(labels.defaultCalendarID, "new");
}

TEST(InternCalendarLabels, TwoWorkCalendarsLeaveNoDefaultAndCannotBeResolved) {
    const std::vector<InternCalendar> calendars = {calendarNamed("a"), calendarNamed("b")};
    InternCalendarLabels labels;
    // "Work" and "Office" normalize to the same group, so there are two candidates and reconcile
    // picks neither. Setup stays unready although both calendars are confirmed.
    labels.confirm("a", "Work");
    labels.confirm("b", "Office");
    labels.reconcile(calendars);
    EXPECT_EQ(labels.defaultCalendarID, std::nullopt);
    EXPECT_FALSE(labels.ready(calendars));
    EXPECT_EQ(onboardingRefusal([&] { labels.resolve("work", calendars); }),
              "Work or personal? Choose one calendar in Settings → Intern.");
    EXPECT_EQ(onboardingRefusal([&] { labels.resolve(std::nullopt, calendars); }),
              "Work or personal? Choose a default calendar in setup.");
    // No match gives the same refusal as two matches: resolve needs exactly one calendar for the
    // label. Without a label it needs a default, and its refusal then points to setup instead.
    EXPECT_EQ(onboardingRefusal([&] { labels.resolve("family", calendars); }),
              "Work or personal? Choose one calendar in Settings → Intern.");

    // Relabelling "b" leaves one calendar in each group. The default is set by hand because
    // reconcile is not run again. The argument of resolve is normalized too, so " Personal " finds
    // "b", and no label at all falls back to the default.
    labels.confirm("b", "personal");
    labels.defaultCalendarID = "a";
    EXPECT_EQ(labels.resolve("work", calendars), "a");
    EXPECT_EQ(labels.resolve(" Personal ", calendars), "b");
    EXPECT_EQ(labels.resolve(std::nullopt, calendars), "a");
}

TEST(InternCalendarLabels, ConfirmTrimsAndRefusesBadLabels) {
    InternCalendarLabels labels;
    labels.confirm("a", "  Work  ");
    EXPECT_EQ(labels.labels.at("a"), "Work");
    // Forty characters as a reader sees them, but 80 code points and 120 bytes. A limit counted in
    // either of those units would refuse this label.
    const std::string accented40 = [] {
        std::string s;
        for (int i = 0; i < 40; ++i)
            s += "e\xCC\x81"; // e + combining acute: one character, three bytes
        return s;
    }();
    labels.confirm("b", accented40);
    EXPECT_EQ(labels.labels.at("b"), accented40);

    // The whole object is compared after each refusal, so confirm has to check the label before it
    // touches the map or the confirmed set.
    const InternCalendarLabels before = labels;
    // In turn: one character over the limit of 40, nothing left after trimming, a tab inside the
    // word, a zero-width joiner that cannot be seen on screen, and an empty text.
    for (const std::string& bad : {std::string(41, 'x'), std::string("   "), std::string("Wo\trk"),
                                   std::string("Wo\u200Drk"), std::string("")}) {
        EXPECT_EQ(onboardingRefusal([&] { labels.confirm("c", bad); }), "Choose a calendar label") << bad;
        EXPECT_EQ(labels, before);
    }
}

TEST(InternCalendarLabels, LabelsAndTagsShowOnlyConfirmedLabels) {
    const std::vector<InternCalendar> calendars = {
        calendarNamed("o", true, "", InternAccountKind::calDAV, "Office cal"), calendarNamed("p"),
        calendarNamed("h", true, "", InternAccountKind::exchange, "Home"), calendarNamed("f")};
    InternCalendarLabels labels;
    labels.confirm("o", "Office");
    labels.confirm("p", "personal");
    labels.confirm("f", "Family");
    labels.reconcile(calendars); // guesses "Work" for the Exchange calendar "Home"
    EXPECT_EQ(labels.labels.at("h"), "Work");
    // The two known groups shrink to a letter, so "Office" shows as [W]. Another confirmed label
    // is shown in full. "h" has just a guess, so its own title "Home" appears in place of "Work",
    // and an ID that is not in the list gets the generic [Calendar].
    EXPECT_EQ(labels.tag("o", calendars), "[W]");
    EXPECT_EQ(labels.tag("p", calendars), "[P]");
    EXPECT_EQ(labels.tag("h", calendars), "[Home]");
    EXPECT_EQ(labels.tag("f", calendars), "[Family]");
    EXPECT_EQ(labels.tag("unknown", calendars), "[Calendar]");
    // Unlike tag, label keeps the user's own wording: "Office" is not turned into "Work". An
    // unconfirmed calendar again falls back to its title.
    EXPECT_EQ(labels.label("o", calendars), "Office");
    EXPECT_EQ(labels.label("h", calendars), "Home");
}

TEST(InternCalendarLabels, ReadsTheRequestedLabelFromTheQuestion) {
    // The label must be a whole word after certain lead-ins: "in work" and "to my professional"
    // match, while "at work" and "my workday" do not. The word "calendar" is not needed, as "on
    // the office move" shows. A text that names both groups gives no label, since the two
    // disagree.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"add it to the office calendar", "work"},
        {"lunch in work", "work"},
        {"lunch at work", std::nullopt},
        {"move it from my work calendar to my personal calendar", std::nullopt},
        {"meet on my workday", std::nullopt},
        {"working on the office move", "work"},
        {"Put it IN MY PERSONAL", "personal"},
        {"dinner to my professional", "work"},
        {"nothing here", std::nullopt},
    };
    for (const auto& [text, label] : cases)
        EXPECT_EQ(InternCalendarLabels::requestedLabel(text), label) << text;
}

TEST(InternCalendarLabels, JsonRoundTripAndStrictDecoding) {
    InternCalendarLabels labels;
    // An unset default is left out of the output, not written as null. Reading accepts both forms,
    // as the first two documents below show.
    EXPECT_EQ(encodeJson(labels.toJson(), JsonStyle::compact), R"({"confirmedIDs":[],"labels":{}})");
    labels.confirm("a", "Work");
    labels.defaultCalendarID = "a";
    EXPECT_EQ(InternCalendarLabels::fromJson(labels.toJson()), labels);

    // The flag says whether the document decodes. Unknown keys are ignored, but "labels" and
    // "confirmedIDs" must both be present with the right types, and one wrong element, such as the
    // number in {"a":1}, rejects the whole document.
    const std::vector<std::pair<std::string, bool>> documents = {
        {R"({"labels":{},"confirmedIDs":[],"defaultCalendarID":null,"extra":1})", true},
        {R"({"labels":{"a":"Work"},"confirmedIDs":["a"]})", true},
        {R"({"confirmedIDs":[]})", false},
        {R"({"labels":{}})", false},
        {R"({"labels":[],"confirmedIDs":[]})", false},
        {R"({"labels":{"a":1},"confirmedIDs":[]})", false},
        {R"({"labels":{},"confirmedIDs":[1]})", false},
        {R"({"labels":{},"confirmedIDs":[],"defaultCalendarID":3})", false},
    };
    // The parse result is dereferenced directly, so each text here must be valid JSON. A false
    // result then means that fromJson refused the shape.
    for (const auto& [text, ok] : documents)
        EXPECT_EQ(InternCalendarLabels::fromJson(*parseJson(text)).has_value(), ok) << text;
}

TEST(InternOnboardingState, DefaultDocumentAndAllOrNothingDecoding) {
    const InternOnboardingState state;
    EXPECT_EQ(
        encodeJson(state.toJson(), JsonStyle::compact),
        R"({"calendars":{"confirmedIDs":[],"labels":{}},"finished":false,"hasSeenWelcome":false,"step":"welcome","voiceEnabled":false})");
    EXPECT_EQ(InternOnboardingState::fromJson(state.toJson()), state);

    InternOnboardingState later;
    later.step = InternSetupStep::brain;
    later.voiceEnabled = true;
    later.calendars.confirm("a", "Work");
    EXPECT_EQ(InternOnboardingState::fromJson(later.toJson()), later);

    // A fragment without braces and without "voiceEnabled". The accepted document adds that field
    // and an unknown "x"; the first bad one merely closes the braces, so the missing field is its
    // one difference that matters.
    const std::string good =
        R"("step":"mail","hasSeenWelcome":true,"finished":false,"calendars":{"labels":{},"confirmedIDs":[]})";
    EXPECT_TRUE(InternOnboardingState::fromJson(*parseJson("{" + good + R"(,"voiceEnabled":false,"x":0})")));
    // Nothing is filled in with defaults. A boolean written as text, an unknown step name, a
    // nested calendars object without "confirmedIDs" and an array at the root each reject the
    // whole state.
    const std::vector<std::string> bad = {
        "{" + good + "}", // no voiceEnabled
        R"({"step":"welcome","hasSeenWelcome":false,"finished":"false","voiceEnabled":false,"calendars":{"labels":{},"confirmedIDs":[]}})",
        R"({"step":"intro","hasSeenWelcome":false,"finished":false,"voiceEnabled":false,"calendars":{"labels":{},"confirmedIDs":[]}})",
        R"({"step":"welcome","hasSeenWelcome":false,"finished":false,"voiceEnabled":false,"calendars":{"labels":{}}})",
        R"([])",
    };
    for (const auto& text : bad)
        EXPECT_FALSE(InternOnboardingState::fromJson(*parseJson(text))) << text;
}

TEST(InternOnboardingState, AdvanceWalksTheStepsAndFinishesOnlyPastDone) {
    InternOnboardingState state;
    state.advance();
    EXPECT_EQ(state.step, InternSetupStep::calendar);
    EXPECT_TRUE(state.hasSeenWelcome);
    // Skips ahead to the step just before done, so the end of the walk can be checked alone.
    state.step = InternSetupStep::mail;
    state.advance();
    EXPECT_EQ(state.step, InternSetupStep::done);
    EXPECT_FALSE(state.finished);
    // Arriving at done is not the same as finishing. The advance from mail leaves finished false;
    // this second one stays on done and sets the flag.
    state.advance();
    EXPECT_EQ(state.step, InternSetupStep::done);
    EXPECT_TRUE(state.finished);
}

TEST(InternOnboardingState, RequiredStepIsTheFirstBlocker) {
    const std::vector<InternCalendar> writable = {calendarNamed("a")};
    InternOnboardingState ready;
    ready.calendars.confirm("a", "Work");
    // Set directly because reconcile, which would pick it, is not called in this test.
    ready.calendars.defaultCalendarID = "a";
    const auto claude = brain(InternBrainKind::claudeCode, InternBrainReadiness::signedIn);
    const auto codex = brain(InternBrainKind::codex, InternBrainReadiness::signedIn);

    // The state itself is complete, so each call fails for one outside reason: write-only access,
    // a confirmed calendar that has become read-only, or no signed-in Claude Code. A signed-in
    // Codex does not satisfy the brain step, but it does no harm beside Claude Code.
    EXPECT_EQ(ready.requiredStep(InternCalendarAccess::writeOnly, writable, {claude}), InternSetupStep::calendar);
    EXPECT_EQ(ready.requiredStep(InternCalendarAccess::fullAccess, {calendarNamed("a", false)}, {claude}),
              InternSetupStep::labels);
    EXPECT_EQ(ready.requiredStep(InternCalendarAccess::fullAccess, writable, {codex}), InternSetupStep::brain);
    EXPECT_EQ(ready.requiredStep(InternCalendarAccess::fullAccess, writable, {}), InternSetupStep::brain);
    EXPECT_EQ(ready.requiredStep(InternCalendarAccess::fullAccess, writable, {codex, claude}), std::nullopt);
    EXPECT_TRUE(ready.checklist(InternCalendarAccess::fullAccess, writable, {claude}, false).ready());
}

TEST(InternSetupChecklist, CalendarRowFollowsTheAccess) {
    using State = InternSetupItem::State;
    struct Case {
        InternCalendarAccess access;
        State state;
        std::string detail;
    };
    // Denied and write-only share a state and a text because the same settings page cures both.
    // Restricted is unavailable instead of needsAction, since the user cannot lift it alone.
    const std::vector<Case> cases = {
        {InternCalendarAccess::notRequested, State::needsAction,
         "Allow Intern to read and update Calendar when the system asks."},
        {InternCalendarAccess::fullAccess, State::ready, "Connected to the calendars synced on this computer."},
        {InternCalendarAccess::denied, State::needsAction, "Allow full Calendar access in Settings → Intern."},
        {InternCalendarAccess::writeOnly, State::needsAction, "Allow full Calendar access in Settings → Intern."},
        {InternCalendarAccess::restricted, State::unavailable,
         "Calendar access is restricted on this computer. Check with the person who manages it."},
    };
    const auto claude = brain(InternBrainKind::claudeCode, InternBrainReadiness::signedIn);
    for (const auto& c : cases) {
        const InternSetupChecklist list(c.access, {claude}, false, true, false, true);
        // An ASSERT, because the next check indexes the rows and must not run on a shorter list.
        ASSERT_EQ(list.items.size(), 5u);
        EXPECT_EQ(list.items[0],
                  (InternSetupItem{InternSetupItem::ID::calendar, "Calendar access", c.state, true, c.detail}));
        // Everything but the access is in order in these lists, so ready() has to follow the
        // access alone.
        EXPECT_EQ(list.ready(), c.access == InternCalendarAccess::fullAccess);
    }
}

TEST(InternSetupChecklist, ReadyIgnoresVoiceAndMail) {
    using State = InternSetupItem::State;
    const InternSetupChecklist list(InternCalendarAccess::fullAccess,
                                    {brain(InternBrainKind::claudeCode, InternBrainReadiness::signedIn)}, true, true,
                                    false, false);
    EXPECT_TRUE(list.ready());
    std::vector<InternSetupItem::ID> ids;
    for (const auto& item : list.items)
        ids.push_back(item.id);
    // The order is part of the contract, since the tests here pick rows by index: 2 is the brain,
    // 3 the voice and 4 the mail row.
    EXPECT_EQ(ids, (std::vector<InternSetupItem::ID>{InternSetupItem::ID::calendar, InternSetupItem::ID::labels,
                                                     InternSetupItem::ID::brain, InternSetupItem::ID::voice,
                                                     InternSetupItem::ID::gmail}));
    EXPECT_EQ(list.items[2].detail, "Connected to your Claude Code subscription login.");
    EXPECT_EQ(list.items[3].state, State::optional);
    // The false before the detail text marks a row that ready() ignores. It is false for voice too
    // and true for calendar access.
    EXPECT_EQ(list.items[4],
              (InternSetupItem{InternSetupItem::ID::gmail, "Mail · Beta, coming soon", State::unavailable, false,
                               "Your Claude Gmail connector. Beta, coming soon. Calendar works without mail."}));
    // Voice that is both chosen and available does not make up for an empty list of brains.
    EXPECT_FALSE(InternSetupChecklist(InternCalendarAccess::fullAccess, {}, true, false, true, true).ready());
}

TEST(InternSetupChecklist, BrainRowTellsWhatToDoNext) {
    const auto installed =
        brain(InternBrainKind::claudeCode, InternBrainReadiness::installed, {"Step one.", "Step two."});
    // Begins with a space because it is normally appended to a finished sentence. After a line
    // break it appears without that space, as in the last case below.
    const std::string codexSentence = " Codex is detected, but its tool-free Intern connection is not available yet.";
    struct Case {
        std::vector<InternBrainLocation> brains;
        std::string detail;
    };
    // The text comes from the steps of the Claude Code entry, or from a fixed install hint when
    // there is no such entry. Codex adds its sentence when installed or signed in, not when
    // missing, wherever it stands in the list, and its own steps are not shown. Steps that end
    // with a full stop are joined by a space.
    const std::vector<Case> cases = {
        {{}, "Install Claude Code and run claude auth login in a terminal."},
        {{installed}, "Step one. Step two."},
        {{installed, brain(InternBrainKind::codex, InternBrainReadiness::installed, {"Codex step."})},
         "Step one. Step two." + codexSentence},
        {{brain(InternBrainKind::codex, InternBrainReadiness::signedIn), installed},
         "Step one. Step two." + codexSentence},
        {{installed, brain(InternBrainKind::codex, InternBrainReadiness::missing, {"x"})}, "Step one. Step two."},
        {{brain(InternBrainKind::codex, InternBrainReadiness::signedIn)},
         "Install Claude Code and run claude auth login in a terminal." + codexSentence},
        // A command to copy ends its line: the next sentence does not run on after it.
        {{brain(InternBrainKind::claudeCode, InternBrainReadiness::missing,
                {"In a terminal: curl -fsSL https://claude.ai/install.sh | bash",
                 "Run claude once in a terminal and sign in with your subscription."})},
         "In a terminal: curl -fsSL https://claude.ai/install.sh | bash\nRun claude once in a terminal and sign in "
         "with your subscription."},
        {{brain(InternBrainKind::claudeCode, InternBrainReadiness::installed, {"Run claude auth login"}),
          brain(InternBrainKind::codex, InternBrainReadiness::installed)},
         "Run claude auth login\nCodex is detected, but its tool-free Intern connection is not available yet."},
    };
    for (const auto& c : cases) {
        const InternSetupChecklist list(InternCalendarAccess::fullAccess, c.brains, false, true, false, false);
        // Holds even where Codex is signed in: it is detected, but it cannot serve as the brain
        // yet.
        EXPECT_EQ(list.items[2].state, InternSetupItem::State::needsAction);
        EXPECT_EQ(list.items[2].detail, c.detail);
        EXPECT_FALSE(list.ready());
    }
}

TEST(InternSetupChecklist, VoiceRowFollowsAvailabilityAndChoice) {
    using State = InternSetupItem::State;
    const std::string available = "On-device speech and system voices. Type is always available.";
    const std::string unavailable = "On-device speech is unavailable for this language. Use Type.";
    struct Case {
        bool enabled, available;
        State state;
        std::string detail;
    };
    // The row is ready just when voice is both chosen and available. Choosing it where speech is
    // unavailable leaves the row optional, and the detail text depends on availability alone.
    for (const auto& c : std::vector<Case>{{true, true, State::ready, available},
                                           {false, true, State::optional, available},
                                           {true, false, State::optional, unavailable},
                                           {false, false, State::optional, unavailable}}) {
        const InternSetupChecklist list(InternCalendarAccess::fullAccess, {}, false, true, c.enabled, c.available);
        EXPECT_EQ(list.items[3],
                  (InternSetupItem{InternSetupItem::ID::voice, "Voice · Optional", c.state, false, c.detail}));
    }
}
