/*
 * Builds the texts that surround a calendar action: the confirmation, the questions about an
 * unclear guest or room, the result line, and the "[app]" messages that tell the brain what is
 * going on. Event titles go through tidyTitle(), directly or by way of shorten(), so they arrive
 * as ASCII without meeting codes. The two question builders return three versions of one question:
 * a short one with line breaks, a full sentence, and an "[app]" message. The shared helpers for
 * verbs, lists and shortening keep the wording alike across them.
 */
#include "Orlek/Texts.hpp"

#include "Foundation/Regex.hpp"
#include "Foundation/UnicodeText.hpp"
#include "Orlek/ActionChecks.hpp"
#include "Orlek/Calendar.hpp"
#include "Orlek/Matching.hpp"
#include "Orlek/PixelFont.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace quillabode::orlek {

namespace {

constexpr std::string_view trimSet = " -:|/";

// Text made up only of these characters gives an empty string.
std::string trimmedOfSet(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(trimSet);
    if (begin == std::string_view::npos) return {};
    const std::size_t end = text.find_last_not_of(trimSet);
    return std::string(text.substr(begin, end - begin + 1));
}

// Empty pieces are skipped, so "a..b" split at "." gives "a" and "b"; nothing is trimmed.
std::vector<std::string> nonEmptyPieces(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t at = std::min(text.find(separator, start), text.size());
        if (at > start) pieces.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
    return pieces;
}

// Text without "@" comes back whole.
std::string localPart(const std::string& email) {
    auto pieces = nonEmptyPieces(email, '@');
    return pieces.empty() ? std::string() : pieces.front();
}

std::string domainLabel(const std::string& email) {
    auto pieces = nonEmptyPieces(email, '@');
    if (pieces.empty()) return {};
    auto labels = nonEmptyPieces(pieces.back(), '.');
    return labels.empty() ? std::string() : labels.front();
}

template <typename T> std::string joined(const std::vector<T>& items, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += separator;
        out += items[i];
    }
    return out;
}

// The day of an agenda row as the box shows it: "Mon 5 Jan" for a "yyyy-MM-dd" day, else the text as given.
std::string shownDay(const std::string& day) { return dayLabel(day).value_or(day); }

} // namespace

// An op outside the table is shown as its own name, capitalized: "move" gives "Move".
std::string verb(std::string_view op) {
    static const std::map<std::string_view, std::string_view> verbs{
        {"declined", "Decline"}, {"accepted", "Accept"},  {"tentative", "Maybe"},       {"delete", "Cancel"},
        {"create", "Add"},       {"invite", "Invite to"}, {"addroom", "Book room for"},
    };
    auto found = verbs.find(op);
    return found == verbs.end() ? capitalized(op) : std::string(found->second);
}

// An op outside the table comes back unchanged. The phrases are lower case because resultLine()
// capitalizes them for the start of its sentence.
std::string pastVerb(std::string_view op) {
    static const std::map<std::string_view, std::string_view> verbs{
        {"declined", "declined"},       {"accepted", "accepted"}, {"tentative", "marked maybe"},
        {"delete", "cancelled"},        {"create", "added"},      {"invite", "sent invites for"},
        {"addroom", "booked room for"},
    };
    auto found = verbs.find(op);
    return found == verbs.end() ? std::string(op) : std::string(found->second);
}

std::string quotedList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += '"' + items[i] + '"';
    }
    return out + "]";
}

// Cases one code point at a time. The first character after white space uses up the word start
// even when it is not a letter, so "(AB cD" gives "(ab Cd".
std::string capitalized(std::string_view text) {
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Words start after white space; the rest of each word is lowered ("don't" gives "Don't").
    icu::UnicodeString out;
    bool atWordStart = true;
    // moveIndex32 steps by whole code points, so a character stored as two UTF-16 units is not
    // split.
    for (int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1)) {
        const UChar32 c = unicode.char32At(i);
        icu::UnicodeString one(c);
        if (u_isUWhiteSpace(c)) {
            atWordStart = true;
        } else if (atWordStart) {
            // Works on a string because one character can become several, as "ß" becomes "Ss". The
            // root locale keeps the result independent of the machine's language settings.
            one.toTitle(nullptr, icu::Locale::getRoot(), U_TITLECASE_NO_LOWERCASE | U_TITLECASE_NO_BREAK_ADJUSTMENT);
            atWordStart = false;
        } else {
            one.toLower(icu::Locale::getRoot());
        }
        out.append(one);
    }
    std::string result;
    out.toUTF8String(result);
    return result;
}

// The order matters. Cleaning first turns long dashes into "-", which the separator pattern knows.
// Removing a code can leave separators side by side, which the next step merges: "Sync - ab12cd -
// Plan" becomes "Sync -  - Plan" and then "Sync - Plan". Trimming comes last, for a code that
// stood at either end.
std::string tidyTitle(std::string_view text) {
    // Matches six or more letters and digits with at least one of each: "abc123" goes, while
    // "standup", "202401" and "Q3" stay.
    static const Regex meetingCode(R"(\b(?=[A-Za-z]*\d)(?=\d*[A-Za-z])[A-Za-z0-9]{6,}\b)");
    static const Regex separators(R"(\s*([-:|/]\s*){2,})");
    static const Regex spaces(R"(\s{2,})");
    std::string tidy = cleanForPixelFont(text);
    // A step that cannot finish in bounded time leaves the text as it was.
    tidy = meetingCode.replaceAll(tidy, "").value_or(tidy);
    tidy = separators.replaceAll(tidy, " - ").value_or(tidy);
    tidy = spaces.replaceAll(tidy, " ").value_or(tidy);
    return trimmedOfSet(tidy);
}

// Text that fits after tidying is returned without dots. Otherwise at most n - 1 characters are
// kept before the two dots. Sizes are bytes, which equal characters here because tidyTitle()
// returns ASCII.
std::string shorten(std::string_view text, int n) {
    const auto limit = static_cast<std::size_t>(std::max(n, 1));
    const std::string tidy = tidyTitle(text);
    if (tidy.size() <= limit) return tidy;
    std::string piece = tidy.substr(0, limit - 1);
    const std::size_t space = piece.rfind(' ');
    // Cuts back to a word end only if that keeps more than half the limit. With n = 10, "Weekly
    // planning call" is first cut to "Weekly pl", the space at 6 is past 5, and the result is
    // "Weekly..". "Big announcement" has its space at 3 and gives "Big annou..".
    if (space != std::string::npos && space > limit / 2) piece.resize(space);
    return trimmedOfSet(piece) + "..";
}

// Makes one block per pair and a single closing "OK?" for all of them. The title and times come
// from the event, the guests and room from the action, so each event must already hold the values
// to be confirmed.
std::string confirmText(const std::vector<std::pair<Action, CalEvent>>& pairs, const std::vector<Person>& people,
                        const std::vector<Room>& rooms) {
    std::vector<std::string> blocks;
    for (const auto& pair : pairs) {
        const Action& a = pair.first;
        const CalEvent& e = pair.second;
        const std::string guestPart =
            a.hasGuests() ? "\nInvite " + shorten(guestNames(*a.guests, people), 27) : std::string();
        std::string roomPart;
        if (a.room) {
            // The action's room is compared with known addresses; when none is equal, its own text
            // is shown.
            auto known = std::find_if(rooms.begin(), rooms.end(), [&](const Room& r) { return r.email == *a.room; });
            const std::string name = known == rooms.end() ? *a.room : known->name;
            roomPart = "\nRoom: " + shorten(shortRoomName(name), 27);
        }
        const std::string when = shownDay(e.day) + ", " + e.start + "-" + e.end;
        if (a.op == "addroom") {
            blocks.push_back("Book room for " + shorten(e.title, 26) + "\n" + when + roomPart);
        } else if (a.op == "create") {
            blocks.push_back("Add " + shorten(e.title, 26) + "\n" + when + guestPart +
                             (a.hasGuests() ? " + Meet" : "") + roomPart);
        } else if (a.op == "invite") {
            // An invite may arrive without a guest list, so an empty one stands in here instead of
            // reading an absent value.
            blocks.push_back("Invite " +
                             shorten(guestNames(a.guests.value_or(std::vector<std::string>{}), people), 27) + "\nto " +
                             e.start + " " + shorten(e.title, 24));
        } else {
            blocks.push_back(verb(a.op) + " " + e.start + " " + shorten(e.title, 26));
        }
    }
    return joined(blocks, "\n") + "\nOK?";
}

// Asks only about the first unclear name, even if there are more. No entries give a default
// UnclearText, and a name without candidates leads to a request for the email address.
UnclearText unclearText(const std::vector<std::pair<std::string, std::vector<Person>>>& unclear) {
    if (unclear.empty()) return {};
    const auto& [name, candidates] = unclear.front();
    if (candidates.empty())
        return {"I don't know anyone called\n" + shorten(capitalized(name), 22) + ". Type their email?",
                "I don't know anyone called " + name + ". Can you type their email?",
                "[app] Nobody called " + name + " in his meetings. Ask for their email; nothing was changed."};

    std::vector<std::string> domains;
    for (const Person& p : candidates)
        domains.push_back(domainLabel(p.email));
    // unique() removes only neighbouring duplicates, hence the sort. Labels are compared, not
    // whole domains, so "x.com" and "x.org" count as one.
    std::sort(domains.begin(), domains.end());
    const bool severalDomains = std::unique(domains.begin(), domains.end()) - domains.begin() >= 2;

    std::vector<std::string> lines;
    std::vector<std::string> listed;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Person& p = candidates[i];
        const auto sameName = std::count_if(candidates.begin(), candidates.end(),
                                            [&](const Person& other) { return other.name == p.name; });
        std::string suffix;
        // Equal names need the part before "@" to tell them apart, and this takes priority over
        // the domain. The domain is used only when the names differ and the candidates span
        // several labels.
        if (sameName >= 2) {
            std::string local = localPart(p.email);
            // Counts graphemes so that a letter with combining marks is not cut in half. A part of
            // 13 becomes 11 plus the two dots.
            if (UnicodeText::graphemeCount(local) > 12) local = UnicodeText::prefixGraphemes(local, 11) + "..";
            suffix = " (" + local + ")";
        } else if (severalDomains) {
            suffix = " (" + domainLabel(p.email) + ")";
        }
        const std::string number = std::to_string(i + 1);
        // Both lists use the same number for a person, so a choice made by number from the shown
        // list points to the right address in the brain's list. The brain gets the full name and
        // address, because it must repeat the exact email.
        lines.push_back(number + ". " + shorten(p.name, 20) + suffix);
        listed.push_back(number + ") " + p.name + " <" + p.email + ">");
    }
    return {"Which " + shorten(capitalized(name), 16) + "?\n" + joined(lines, "\n"),
            "Which " + name + "? There's a few.",
            "[app] \"" + name + "\" matches several people; he's choosing: " + joined(listed, ", ") +
                ". Re-propose the same action with the exact email he picks. Nothing was changed."};
}

// Follows unclearText(), with only the first unclear room asked about. Candidates are listed under
// their full names in both lists, since the brain is told to propose the exact name, which
// matchRoom() accepts.
UnclearText unclearRoomText(const std::vector<std::pair<std::string, std::vector<Room>>>& unclear) {
    if (unclear.empty()) return {};
    const auto& [text, candidates] = unclear.front();
    if (candidates.empty())
        return {"I can't find room " + shorten(text, 22) + ".\nWhich room from your meetings?",
                "I can't find that room in your meeting history. Which room do you mean?",
                "[app] No known room matches " + text + ". Ask for a room from his meeting history; nothing changed."};
    std::vector<std::string> lines;
    std::vector<std::string> listed;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        lines.push_back(std::to_string(i + 1) + ". " + candidates[i].name);
        listed.push_back(std::to_string(i + 1) + ") " + candidates[i].name);
    }
    return {"Which " + shorten(text, 16) + "?\n" + joined(lines, "\n"), "Which " + text + "? There's a few.",
            "[app] Room " + text + " is ambiguous: " + joined(listed, "; ") +
                ". Re-propose with the exact room name he picks. Nothing changed."};
}

// Only the number of failures is reported, not their texts. Two cancelled meetings and one failure
// give "Done. Cancelled 2 meetings. One didn't go through."; failures alone give no "Done.".
std::string resultLine(const std::vector<std::pair<Action, CalEvent>>& done, const std::vector<std::string>& failed) {
    std::vector<std::string> parts;
    if (done.size() == 1) {
        const auto& [a, e] = done.front();
        // Has to come before the general case, which would also accept a create but say nothing
        // about the invite.
        if (a.op == "create" && a.hasGuests())
            parts.push_back("Done. Added " + shorten(e.title, 30) + " and sent the invite.");
        else if (a.op == "addroom")
            parts.push_back("Done. Booked room for " + shorten(e.title, 30) + ".");
        else
            parts.push_back("Done. " + capitalized(pastVerb(a.op)) + " " + shorten(e.title, 30) + ".");
    } else if (done.size() >= 2) {
        const std::string& op = done.front().first.op;
        // The shared verb is used only if every op equals the first one; a mixed set is reported
        // as "Updated".
        const bool sameOp =
            std::all_of(done.begin(), done.end(), [&](const auto& pair) { return pair.first.op == op; });
        const std::string count = std::to_string(done.size());
        if (sameOp)
            parts.push_back("Done. " + capitalized(pastVerb(op)) + " " + count + " " +
                            (op == "create" ? "events" : "meetings") + ".");
        else
            parts.push_back("Done. Updated " + count + " meetings.");
    }
    if (failed.size() == 1)
        parts.emplace_back("One didn't go through.");
    else if (failed.size() >= 2)
        parts.push_back(std::to_string(failed.size()) + " didn't go through.");
    if (parts.empty()) return "Nothing changed.";
    return joined(parts, " ");
}

std::string roomsContext(const Action& window, const std::vector<Room>& free) {
    std::vector<std::string> listed;
    // Keeps the first eight in the order given. The text below promises "office first", so the
    // caller must have sorted `free` that way.
    for (std::size_t i = 0; i < std::min<std::size_t>(free.size(), 8); ++i) {
        const Room& room = free[i];
        // An unknown capacity is stated in words, so the brain does not take the room as having
        // none.
        listed.push_back(room.name + (room.seats ? " (" + std::to_string(*room.seats) + " seats)"
                                                 : std::string(" (seats unknown)")));
    }
    const std::string list = listed.empty() ? std::string("none free") : joined(listed, "; ");
    return "[app] Free rooms on " + window.date.value_or("") + " " + window.start.value_or("") + "-" +
           window.end.value_or("") + " IST (from his meeting history, office first): " + list +
           ". Reply to this result now. Use exact names for bookings; nothing was changed.";
}

std::string calendarContext(const std::vector<CalEvent>& rows, Date now, const TimeZone& zone,
                            std::string_view calendar) {
    std::string text = "[app] Now: " + formatEnglish("EEE d MMM yyyy, HH:mm", zone.localDateTime(now)) + " IST. " +
                       UnicodeText::uppercased(calendar) +
                       " calendar (the only one you can see right now) for the next 7 days (id | day | start-end | "
                       "title | organizer | my status | other people | room):\n";
    // An empty calendar is stated outright after the heading, so it cannot be taken for a list
    // that failed to arrive.
    if (rows.empty()) return text + "(no events)\n";
    // The columns must stay in the order the heading names. A missing organizer is written as "?"
    // to hold its place, while the room, being last, can be left out without shifting another
    // column.
    for (const CalEvent& e : rows) {
        text += e.id + " | " + e.day + " | " + e.start + "-" + e.end + " | " + tidyTitle(e.title) + " | " +
                e.organizer.value_or("?") + " | " + e.my_status + " | " + std::to_string(e.people);
        if (e.room) text += " | " + *e.room;
        text += "\n";
    }
    return text;
}

} // namespace quillabode::orlek
