/*
 * Covers how model replies and calendar data in JSON become records and go back to JSON, plus
 * small questions asked of those records. Replies are forgiving: text that does not decode becomes
 * a reply that says and shows that text. Lists of events, rooms and people are strict, so one bad
 * row rejects the list. Optional fields that are absent stay absent through a round trip.
 */
#include "Foundation/Json.hpp"
#include "Orlek/Records.hpp"

#include <gtest/gtest.h>

using namespace quillabode::orlek;
using quillabode::parseJson;

namespace {

// The shape of the fallback reply: the same text is spoken and shown, with no actions and the end
// flag off.
Reply plain(const std::string& text) { return Reply{text, text, {}, false}; }

// Dereferences the parse result unchecked, so pass it valid JSON literals.
Json json(const char* text) { return *parseJson(text); }

} // namespace

TEST(ParseReply, EmptyTextAndEmptyObject) {
    EXPECT_EQ(parseReply(""), plain(""));
    EXPECT_EQ(parseReply("  {}\n"), plain(""));
}

TEST(ParseReply, ShowDefaultsToSay) {
    EXPECT_EQ(parseReply(R"({"say":"Hi"})"), (Reply{"Hi", "Hi", {}, false}));
    // The default runs one way: a missing show copies say, but a missing say stays empty.
    EXPECT_EQ(parseReply(R"({"show":"Box"})"), (Reply{"", "Box", {}, false}));
    // An explicit null counts as a missing key, so show still takes the text of say.
    EXPECT_EQ(parseReply(R"({"say":"Hi","show":null,"end":true})"), (Reply{"Hi", "Hi", {}, true}));
    EXPECT_EQ(parseReply(R"({"say":null,"actions":null,"end":null})"), plain(""));
}

TEST(ParseReply, ObjectInsideAFenceWithLanguageWord) {
    // The object has to be found between prose and fence marks, while the three backticks inside
    // its own say string must not be taken for the closing fence.
    const Reply reply =
        parseReply("Sure:\n```json\n{\"say\":\"  ok ```\",\"actions\":[{\"op\":\"delete\",\"id\":\"e1\"}]}\n```\n");
    // Decoded texts are kept exactly, fences and spaces included.
    EXPECT_EQ(reply.say, "  ok ```");
    ASSERT_EQ(reply.actions.size(), 1u);
    EXPECT_EQ(reply.actions[0].op, "delete");
    EXPECT_EQ(reply.actions[0].id, "e1");
}

TEST(ParseReply, PlainTextLosesFencesOnly) {
    // Trimming comes before the fence marks are removed, so the newlines that stood inside the
    // fence survive.
    EXPECT_EQ(parseReply("```\nword\n```"), plain("\nword\n"));
    EXPECT_EQ(parseReply("  Hello there.  \n"), plain("Hello there."));
    // A closing brace ahead of the opening one encloses no object, so the text stays plain.
    EXPECT_EQ(parseReply("} before {"), plain("} before {"));
}

TEST(ParseReply, AnythingThatDoesNotDecodeFallsBackToTheWholeTrimmedText) {
    // One wrongly typed field, an action without op, two objects in a row or broken JSON each
    // spoil the whole reply. Nothing is half decoded, so no action from a damaged reply can slip
    // through.
    const char* cases[] = {
        R"({"say": 3})",
        R"({"end": "yes"})",
        R"({"show": []})",
        R"({"actions": {}})",
        R"({"actions": [{"id": "e1"}]})",
        R"({"actions": [{"op": "delete", "id": 5}]})",
        R"({"actions": [{"op": "create", "title": false}]})",
        R"({"say":"a"} {"say":"b"})",
        R"({"say": "unterminated)",
    };
    for (const char* text : cases)
        EXPECT_EQ(parseReply(text), plain(text)) << text;
}

TEST(ParseReply, BrokenBytesReadAsReplacementCharacters) {
    // Invalid UTF-8 does not cause the fallback: the byte 0xff turns into U+FFFD and the object
    // around it still decodes.
    EXPECT_EQ(parseReply("{\"say\": \"a\xff\"}"), (Reply{"a\uFFFD", "a\uFFFD", {}, false}));
    EXPECT_EQ(parseReply("no\xc3"), plain("no\uFFFD"));
}

TEST(ActionDecoding, MissingIdIsEmptyAndOptionalsStayAbsent) {
    // The unknown key is ignored. A missing id becomes an empty string because id is a plain
    // string, while title, guests and room stay nullopt.
    const auto action = Action::fromJson(json(R"({"op":"rooms","date":"2025-01-06","start":"10:00","end":"11:00",
        "unknown": 1})"));
    ASSERT_TRUE(action);
    EXPECT_EQ(*action, (Action{"rooms", "", std::nullopt, "2025-01-06", "10:00", "11:00", std::nullopt, std::nullopt}));
    EXPECT_FALSE(action->hasGuests());
}

TEST(ActionDecoding, GuestsAreLenient) {
    struct Case {
        const char* guests;
        std::optional<std::vector<std::string>> expected;
    };
    // A string is split at commas, and empty pieces are dropped before trimming. In "Ann ,Bob,,  "
    // the gap between the two commas vanishes, but the last piece of two spaces is trimmed to ""
    // and stays. Trimming takes spaces and tabs, not newlines, hence "\nBob". A value of the wrong
    // type leaves guests absent without failing the action.
    const Case cases[] = {
        {R"("Ann ,Bob,,  ")", std::vector<std::string>{"Ann", "Bob", ""}},
        {R"(["Ann Lee"])", std::vector<std::string>{"Ann Lee"}},
        {R"([])", std::vector<std::string>{}},
        {R"("")", std::vector<std::string>{}},
        {R"(",,,")", std::vector<std::string>{}},
        {"\"\\tAnn\\t,\\nBob\"", std::vector<std::string>{"Ann", "\nBob"}},
        {R"(7)", std::nullopt},
        {R"([1, 2])", std::nullopt},
        {R"(["a", 2])", std::nullopt},
        {R"(null)", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto action =
            Action::fromJson(json((std::string(R"({"op":"invite","id":"e","guests":)") + c.guests + "}").c_str()));
        ASSERT_TRUE(action) << c.guests;
        EXPECT_EQ(action->guests, c.expected) << c.guests;
    }
    // The list is judged by its entries, not their content, so one empty string counts as a guest.
    EXPECT_TRUE((Action{"invite", "", {}, {}, {}, {}, std::vector<std::string>{""}, {}}).hasGuests());
}

TEST(Records, CalEventDecodingIsAllOrNothing) {
    const auto good = decodeCalEvents(json(R"([{"id":"1","title":"Standup","day":"2025-01-06","start":"09:00",
        "end":"09:15","my_status":"accepted","people":4,"organizer":null,"room":"Maple"}])"));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->front(),
              (CalEvent{"1", "Standup", "2025-01-06", "09:00", "09:15", std::nullopt, "accepted", 4, "Maple"}));
    // In the first text the first row is good and the second has people as a string, which still
    // rejects both. The others lack a required field, hold a fraction, mistype an optional room,
    // put null in a required field, or are an object instead of an array.
    const char* bad[] = {
        R"([{"id":"1","title":"T","day":"d","start":"s","end":"e","my_status":"x","people":4},
            {"id":"2","title":"T","day":"d","start":"s","end":"e","my_status":"x","people":"4"}])",
        R"([{"id":"1","title":"T","day":"d","start":"s","end":"e","my_status":"x"}])",
        R"([{"id":"1","title":"T","day":"d","start":"s","end":"e","my_status":"x","people":1.5}])",
        R"([{"id":"1","title":"T","day":"d","start":"s","end":"e","my_status":"x","people":1,"room":3}])",
        R"([{"id":null,"title":"T","day":"d","start":"s","end":"e","my_status":"x","people":1}])",
        R"({"id":"1"})",
    };
    for (const char* text : bad)
        EXPECT_FALSE(decodeCalEvents(json(text))) << text;
}

TEST(Records, RoomsAndPeopleDecodeAndEncode) {
    const auto rooms = decodeRooms(json(R"([{"email":"m@x","name":"Maple","n":3},
        {"email":"o@x","name":"Oak","seats":6,"n":1}])"));
    ASSERT_TRUE(rooms);
    EXPECT_EQ((*rooms)[0].seats, std::nullopt);
    EXPECT_EQ((*rooms)[1].seats, 6);
    EXPECT_EQ(Room::fromJson((*rooms)[1].toJson()), (*rooms)[1]);
    // A missing seats is fine, but one of the wrong type rejects the room, unlike the lenient
    // guests of an action.
    EXPECT_FALSE(decodeRooms(json(R"([{"email":"m@x","name":"Maple","n":3,"seats":"six"}])")));
    EXPECT_FALSE(decodePeople(json(R"([{"email":"a@x","name":"A"}])")));
    const Person person{"a@x", "Ann", 2};
    EXPECT_EQ(Person::fromJson(person.toJson()), person);
}

TEST(Records, EncodingLeavesAbsentOptionalsOut) {
    const Action action{"create", "", "Lunch", "2025-01-06", "12:00", "13:00", std::nullopt, std::nullopt};
    // The empty id is written because it is not optional, whereas guests and room have no key at
    // all, not even null.
    EXPECT_EQ(action.toJson(), json(R"({"op":"create","id":"","title":"Lunch","date":"2025-01-06","start":"12:00",
        "end":"13:00"})"));
    EXPECT_EQ(Action::fromJson(action.toJson()), action);
    const Reply reply{"s", "w", {action}, true};
    EXPECT_EQ(Reply::fromJson(reply.toJson()), reply);
    EXPECT_EQ(Reply{}.toJson(), json(R"({"say":"","show":"","actions":[],"end":false})"));
}

TEST(Records, MineAndInvite) {
    struct Case {
        std::optional<std::string> organizer;
        const char* status;
        bool mine;
        bool invite;
    };
    // Mine means the organizer is exactly "me", in lower case, whatever the status. An invite is
    // an event that is not mine and whose status is neither "organizer" nor "personal block", so a
    // missing organizer can still be an invite.
    const Case cases[] = {
        {"me", "needsAction", true, false},
        {"me", "accepted", true, false},
        {std::nullopt, "personal block", false, false},
        {"boss@x", "organizer", false, false},
        {"boss@x", "accepted", false, true},
        {std::nullopt, "needsAction", false, true},
        {"Me", "tentative", false, true},
    };
    for (const Case& c : cases) {
        const CalEvent e{"1", "T", "2025-01-06", "09:00", "10:00", c.organizer, c.status, 1, std::nullopt};
        EXPECT_EQ(e.isMine(), c.mine) << c.status;
        EXPECT_EQ(e.isInvite(), c.invite) << c.status;
    }
}

TEST(Records, FirstName) {
    EXPECT_EQ((Person{"", "  Ann  Lee", 0}).firstName(), "Ann");
    EXPECT_EQ((Person{"", "", 0}).firstName(), "");
    // A name of nothing but spaces has no first word, so it comes back unchanged rather than
    // empty.
    EXPECT_EQ((Person{"", "   ", 0}).firstName(), "   ");
    EXPECT_EQ((Person{"", "Prince", 0}).firstName(), "Prince");
    // Words are separated by spaces here, so a tab does not end the first name.
    EXPECT_EQ((Person{"", "Ann\tLee", 0}).firstName(), "Ann\tLee");
}

TEST(Records, ShortRoomName) {
    // Two parts are cut: the leading building code with its floor parts, and the seat count in
    // brackets. The cases below limit both: a lower-case or six-letter code leaves the name whole,
    // and brackets without digits stay.
    EXPECT_EQ(shortRoomName("HQ-East-4-Maple (6)"), "Maple");
    EXPECT_EQ(shortRoomName("hq-East-4-Maple"), "hq-East-4-Maple");
    EXPECT_EQ(shortRoomName("Maple(6)"), "Maple");
    EXPECT_EQ(shortRoomName("Maple (6) "), "Maple");
    EXPECT_EQ(shortRoomName("ABCDEF-East-4-Maple"), "ABCDEF-East-4-Maple");
    EXPECT_EQ(shortRoomName("Maple (six)"), "Maple (six)");
    EXPECT_EQ(shortRoomName(""), "");
}
