/*
 * Turns names and addresses as people write or say them into entries of the given lists.
 * matchGuest and matchRoom answer found, none or many: a single exact fit beats partial ones, and
 * many carries at most four candidates to choose from. Guest names are compared word by word
 * through words. emails pulls addresses out of free text after mending spoken forms, and
 * guestNames goes the other way, from addresses to a short line of names.
 */
#include "Orlek/Matching.hpp"

#include "Foundation/Regex.hpp"
#include "Foundation/UnicodeText.hpp"

#include <algorithm>
#include <unicode/uchar.h>

namespace quillabode::orlek {

namespace {

// Marks count as part of a word, so an accent stored as its own code point doesn't split a name in
// two.
bool isLetterOrMark(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK)) != 0; }

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The first non-empty piece of an address cut at every "@": the local part, or the whole text.
std::string_view firstPieceAtSign(std::string_view address) {
    std::size_t start = 0;
    while (start < address.size()) {
        const std::size_t at = std::min(address.find('@', start), address.size());
        if (at > start) return address.substr(start, at - start);
        start = at + 1;
    }
    return {};
}

} // namespace

// Digits and punctuation end a word and are dropped: "Ann-Marie 2" gives "ann" and "marie".
std::vector<std::string> words(std::string_view text) {
    // Plain ASCII, the usual name or line, needs no Unicode tables.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::vector<std::string> found;
        std::string current;
        for (char c : text) {
            const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            if (lower >= 'a' && lower <= 'z') {
                current += lower;
            } else if (!current.empty()) {
                found.push_back(std::move(current));
                current.clear();
            }
        }
        if (!current.empty()) found.push_back(std::move(current));
        return found;
    }
    const std::u32string points = UnicodeText::toUTF32(UnicodeText::lowercased(text));
    std::vector<std::string> found;
    std::u32string current;
    for (char32_t c : points) {
        if (isLetterOrMark(c)) {
            current += c;
        } else if (!current.empty()) {
            found.push_back(UnicodeText::fromUTF32(current));
            current.clear();
        }
    }
    if (!current.empty()) found.push_back(UnicodeText::fromUTF32(current));
    return found;
}

RoomMatch matchRoom(std::string_view text, const std::vector<Room>& rooms) {
    const std::string query = UnicodeText::lowercased(UnicodeText::trimmed(text));
    // An empty query would be found inside every name.
    if (query.empty()) return RoomMatch::none();
    std::vector<const Room*> exact;
    std::vector<const Room*> partial;
    for (const Room& room : rooms) {
        const std::string name = UnicodeText::lowercased(room.name);
        if (name == query || UnicodeText::lowercased(room.email) == query) exact.push_back(&room);
        if (name.find(query) != std::string::npos) partial.push_back(&room);
    }
    // With rooms "Lake" and "Lake View", "lake" fits both in part but one exactly, and that one
    // wins. Two rooms of the same name settle nothing here and go on as partial fits.
    if (exact.size() == 1) return RoomMatch::found(*exact.front());
    // An address is never matched in part.
    if (query.find('@') != std::string::npos) return RoomMatch::none();
    if (partial.empty()) return RoomMatch::none();
    if (partial.size() == 1) return RoomMatch::found(*partial.front());
    std::vector<Room> candidates;
    for (std::size_t i = 0; i < std::min<std::size_t>(partial.size(), 4); ++i)
        candidates.push_back(*partial[i]);
    return RoomMatch::many(std::move(candidates));
}

GuestMatch matchGuest(std::string_view guest, const std::vector<Person>& people, const std::set<std::string>& typed) {
    const std::string query = UnicodeText::lowercased(UnicodeText::trimmedKeepingNewlines(guest));
    if (query.find('@') != std::string::npos) {
        // Stored addresses are compared as the calendar gave them.
        for (const Person& person : people)
            if (person.email == query) return GuestMatch::found(person);
        // An address not in the book passes only if the user typed it. The query is in lower case,
        // so typed must hold its addresses that way too.
        if (typed.count(query)) return GuestMatch::found(Person{query, query, 0});
        return GuestMatch::none();
    }
    const std::vector<std::string> queryWords = words(query);
    // all_of is true on an empty list, so a query without letters would fit every person.
    if (queryWords.empty()) return GuestMatch::none();

    std::vector<const Person*> candidates;
    std::vector<const Person*> exact;
    for (const Person& person : people) {
        const std::vector<std::string> nameWords = words(person.name);
        std::vector<std::string> personWords = nameWords;
        for (std::string& word : words(firstPieceAtSign(person.email)))
            personWords.push_back(std::move(word));
        // Each query word must begin some word of the name or of the address's first piece, in any
        // order: "ro an" fits "Anita Roy".
        const bool fits = std::all_of(queryWords.begin(), queryWords.end(), [&](const std::string& q) {
            return std::any_of(personWords.begin(), personWords.end(),
                               [&](const std::string& word) { return startsWith(word, q); });
        });
        if (!fits) continue;
        candidates.push_back(&person);
        // Exact means the same words in the same order, from the name alone. It lets "Ann Lee" win
        // over "Ann Leeson", which "ann lee" fits as well.
        if (nameWords == queryWords) exact.push_back(&person);
    }
    if (exact.size() == 1) return GuestMatch::found(*exact.front());
    if (candidates.size() == 1) return GuestMatch::found(*candidates.front());
    if (candidates.empty()) return GuestMatch::none();
    // Sorted before the cut to four, so the highest n stay; equal ones keep the order of people.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Person* a, const Person* b) { return a->n > b->n; });
    std::vector<Person> shown;
    for (std::size_t i = 0; i < std::min<std::size_t>(candidates.size(), 4); ++i)
        shown.push_back(*candidates[i]);
    return GuestMatch::many(std::move(shown));
}

std::vector<std::string> emails(std::string_view text) {
    // Spoken "at" before a domain-like text. One "dot label" in the look-ahead is enough: a longer chain
    // ending at a word boundary always has a first link ending at one too, and the nested repetition could
    // backtrack for minutes on a line of many "dot"s.
    static const Regex spokenAt(R"(\s+(at|@)\s+(?=[a-z0-9-]+\s*(dot|\.)\s*[a-z]{2,}\b))");
    static const Regex spokenDot(R"((?<=[a-z0-9])\s+dot\s+(?=[a-z0-9]))");
    // Closes the gaps around a dot before these endings alone, so "ana. bob" keeps its space.
    static const Regex spacedEnding(R"(\s*\.\s*(?=(com|in|org|net|io|co|ai|app|live)\b))");
    static const Regex address(R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})");

    std::optional<std::string> written = UnicodeText::lowercased(text);
    written = spokenAt.replaceAll(*written, "@");
    if (written) written = spokenDot.replaceAll(*written, ".");
    if (written) written = spacedEnding.replaceAll(*written, ".");
    if (!written) return {};
    auto found = address.findAll(*written);
    if (!found) return {};
    for (std::string& each : *found)
        each = UnicodeText::lowercased(each);
    return *found;
}

std::string guestNames(const std::vector<std::string>& addresses, const std::vector<Person>& book) {
    std::vector<std::string> names;
    for (const std::string& address : addresses) {
        auto known = std::find_if(book.begin(), book.end(), [&](const Person& p) { return p.email == address; });
        names.push_back(known == book.end() ? address : known->name);
    }
    // Three addresses give "Ana, Bo +1": two names and the count of the rest.
    if (names.size() >= 3) return names[0] + ", " + names[1] + " +" + std::to_string(names.size() - 2);
    std::string joined;
    for (std::size_t i = 0; i < names.size(); ++i)
        joined += (i ? ", " : "") + names[i];
    return joined;
}

} // namespace quillabode::orlek
