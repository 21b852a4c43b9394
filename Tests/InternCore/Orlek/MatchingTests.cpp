/*
 * Checks how spoken or typed names are turned into rooms, guests and email addresses. Rooms and
 * guests follow the same pattern: text with an at sign is compared as a whole address, other text
 * by name, and the answer is none, one match or up to four candidates. The remaining tests cover
 * splitting text into words, finding addresses in dictated lines and shortening a guest list for
 * display. The expected values refer to the fixture lists by index, so their order matters.
 */
#include "Orlek/Matching.hpp"

#include <gtest/gtest.h>

using namespace quillabode::orlek;

namespace {

const std::vector<Room> knownRooms{
    {"maple@rooms.x", "HQ-East-4-Maple (6)", 6, 5},
    {"oak@rooms.x", "HQ-East-4-Oak (4)", 4, 2},
    {"oakley@rooms.x", "HQ-West-2-Oakley (8)", 8, 1},
    {"birch@rooms.x", "HQ-West-2-Birch", std::nullopt, 1},
    {"board@rooms.x", "Board", 20, 1},
    {"boardroom@rooms.x", "Boardroom", 12, 1},
};

// No seats and a count of zero, so nothing but the name and the place in the list tells these
// rooms apart.
Room room(const std::string& name) { return Room{name + "@r", name, std::nullopt, 0}; }

} // namespace

TEST(Words, SplitAtEverythingButLetters) {
    EXPECT_EQ(words("Don't stop-me now2day! Ann.Lee@X.com"),
              (std::vector<std::string>{"don", "t", "stop", "me", "now", "day", "ann", "lee", "x", "com"}));
    EXPECT_EQ(words("123 -- 4"), std::vector<std::string>{});
    // A combining mark stays inside its word, and the two spellings of the same letter are not
    // unified: one result holds a single code point, the other a letter plus its mark.
    EXPECT_EQ(words("J\u00D6RG Jo\u0308rg"), (std::vector<std::string>{"j\u00F6rg", "jo\u0308rg"}));
}

TEST(MatchRoom, BlankIsNone) {
    EXPECT_EQ(matchRoom("", knownRooms), RoomMatch::none());
    EXPECT_EQ(matchRoom(" \n\t", knownRooms), RoomMatch::none());
}

TEST(MatchRoom, AddressesMatchWholeOnly) {
    EXPECT_EQ(matchRoom(" MAPLE@Rooms.X ", knownRooms), RoomMatch::found(knownRooms[0]));
    // The at sign makes this an address, so it finds nothing although "maple" alone finds the
    // room.
    EXPECT_EQ(matchRoom("maple@", knownRooms), RoomMatch::none());
    EXPECT_EQ(matchRoom("@rooms.x", knownRooms), RoomMatch::none());
}

TEST(MatchRoom, WholeNameWinsOverParts) {
    EXPECT_EQ(matchRoom("board", knownRooms), RoomMatch::found(knownRooms[4]));
    EXPECT_EQ(matchRoom("maple", knownRooms), RoomMatch::found(knownRooms[0]));
    // The full name is "HQ-East-4-Oak (4)", so "oak" is not a whole name and Oakley remains a
    // candidate beside it.
    EXPECT_EQ(matchRoom("oak", knownRooms), RoomMatch::many({knownRooms[1], knownRooms[2]}));
    EXPECT_EQ(matchRoom("Maple (6)", knownRooms), RoomMatch::found(knownRooms[0]));
    // Names are not shortened: the site code joined to the short name matches nothing.
    EXPECT_EQ(matchRoom("HQ-Maple", knownRooms), RoomMatch::none());
}

TEST(MatchRoom, ManyShowsTheFirstFour) {
    const std::vector<Room> five{room("Blue 1"), room("Blue 2"), room("Red"),
                                 room("Blue 3"), room("Blue 4"), room("Blue 5")};
    // Red does not match and is skipped; Blue 5 matches but comes after the fourth candidate and
    // is cut.
    EXPECT_EQ(matchRoom("blue", five), RoomMatch::many({five[0], five[1], five[3], five[4]}));
}

namespace {

const std::vector<Person> knownPeople{
    {"ann.lee@corp.x", "Ann Lee", 3},  {"anna.k@corp.x", "Anna Kumar", 9}, {"anneliese@other.y", "Anneliese", 3},
    {"Bob@Corp.x", "Bob Stone", 1},    {"raj@corp.x", "Raj", 2},           {"raj.p@corp.x", "Raj Patel", 7},
    {"zed.kowalski@corp.x", "Zed", 1},
};

} // namespace

TEST(MatchGuest, Addresses) {
    EXPECT_EQ(matchGuest(" ann.lee@corp.x ", knownPeople, {}), GuestMatch::found(knownPeople[0]));
    // A stored address with capitals is compared unchanged, so it never matches the lowered query.
    EXPECT_EQ(matchGuest("bob@corp.x", knownPeople, {}), GuestMatch::none());
    // An address outside the known people is accepted only if it is in the typed set; it then
    // serves as its own name, with a count of zero.
    EXPECT_EQ(matchGuest("new@corp.x", knownPeople, {"new@corp.x"}),
              GuestMatch::found(Person{"new@corp.x", "new@corp.x", 0}));
    EXPECT_EQ(matchGuest("NEW@corp.x", knownPeople, {"new@corp.x"}),
              GuestMatch::found(Person{"new@corp.x", "new@corp.x", 0}));
    EXPECT_EQ(matchGuest("new@corp.x", knownPeople, {}), GuestMatch::none());
    // Spaces around an address are trimmed but a line break is not, so this fails, while the name
    // "lee" with a line break below still matches.
    EXPECT_EQ(matchGuest("ann.lee@corp.x\n", knownPeople, {}), GuestMatch::none());
}

TEST(MatchGuest, NamesByWordPrefixes) {
    // Anna Kumar leads with a count of 9. The other two tie at 3 and keep their order in the list.
    EXPECT_EQ(matchGuest("ann", knownPeople, {}), GuestMatch::many({knownPeople[1], knownPeople[0], knownPeople[2]}));
    // Each word has to begin some word of the person, so "L" rules out Anna Kumar and Anneliese.
    EXPECT_EQ(matchGuest("Ann L", knownPeople, {}), GuestMatch::found(knownPeople[0]));
    EXPECT_EQ(matchGuest("ann ann", knownPeople, {}),
              GuestMatch::many({knownPeople[1], knownPeople[0], knownPeople[2]}));
    EXPECT_EQ(matchGuest("lee\n", knownPeople, {}), GuestMatch::found(knownPeople[0]));
    // Inside a word is not the start of one.
    EXPECT_EQ(matchGuest("nna", knownPeople, {}), GuestMatch::none());
    EXPECT_EQ(matchGuest("42!", knownPeople, {}), GuestMatch::none());
    EXPECT_EQ(matchGuest("nobody", knownPeople, {}), GuestMatch::none());
}

TEST(MatchGuest, WholeNameWinsAndAddressesCount) {
    // The exact name wins even though Raj Patel has the higher count, 7 against 2.
    EXPECT_EQ(matchGuest("raj", knownPeople, {}), GuestMatch::found(knownPeople[4]));
    // The name is just "Zed"; the match comes from a word in the address.
    EXPECT_EQ(matchGuest("kowalski", knownPeople, {}), GuestMatch::found(knownPeople[6]));
}

TEST(MatchGuest, ManyIsOrderedByCountStablyAndCutToFour) {
    const std::vector<Person> sams{
        {"1@x", "Sam A", 1}, {"2@x", "Sam B", 5}, {"3@x", "Sam C", 1}, {"4@x", "Sam D", 5}, {"5@x", "Sam E", 1}};
    // Those with 5 come first, then those with 1, each group in list order, and the fifth is cut.
    EXPECT_EQ(matchGuest("sam", sams, {}), GuestMatch::many({sams[1], sams[3], sams[0], sams[2]}));
}

TEST(Emails, SpokenAddressesAreWritten) {
    EXPECT_EQ(emails("mail john dot smith at example dot com please"),
              std::vector<std::string>{"john.smith@example.com"});
    EXPECT_EQ(emails("send it to ann @ corp . com"), std::vector<std::string>{"ann@corp.com"});
    EXPECT_EQ(emails("it's raj at tarquil dot co dot in"), std::vector<std::string>{"raj@tarquil.co.in"});
    // The word right before "at" is taken as the mailbox whatever it means, so a pronoun gives an
    // address too.
    EXPECT_EQ(emails("invite him at example dot org"), std::vector<std::string>{"him@example.org"});
}

TEST(Emails, WrittenAddressesAndNoise) {
    EXPECT_EQ(emails("meet at 5 at the office"), std::vector<std::string>{});
    // Addresses come back in lower case and repeats are kept, so a caller wanting each one once
    // must remove duplicates.
    EXPECT_EQ(emails("Ann.Lee@Corp.X.com and ann.lee@corp.x.com"),
              (std::vector<std::string>{"ann.lee@corp.x.com", "ann.lee@corp.x.com"}));
    EXPECT_EQ(emails(""), std::vector<std::string>{});
}

TEST(Emails, TangledDictationEndsQuickly) {
    // Many "dot"s after an "at" used to backtrack without end; now it is a plain line without an address.
    std::string line = "mail at x dot";
    for (int i = 0; i < 400; ++i)
        line += "dot";
    line += "1";
    EXPECT_EQ(emails(line), std::vector<std::string>{});
    // The tangled part must not hide a proper address later in the same line.
    EXPECT_EQ(emails(line + " and ann@corp.com"), std::vector<std::string>{"ann@corp.com"});
}

TEST(GuestNames, KnownNamesAndCounts) {
    // Two guests are shown and the rest counted: three addresses give "+1". An address with no
    // known person stands for itself.
    EXPECT_EQ(guestNames({"ann.lee@corp.x", "x@y.z", "q@y.z"}, knownPeople), "Ann Lee, x@y.z +1");
    EXPECT_EQ(guestNames({"a@b", "c@d", "e@f", "g@h"}, knownPeople), "a@b, c@d +2");
    EXPECT_EQ(guestNames({"raj@corp.x", "x@y.z"}, knownPeople), "Raj, x@y.z");
    EXPECT_EQ(guestNames({"raj@corp.x"}, knownPeople), "Raj");
    EXPECT_EQ(guestNames({}, knownPeople), "");
}
