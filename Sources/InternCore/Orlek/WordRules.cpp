/*
 * Judges short user lines by fixed word and phrase lists: consent or refusal, a goodbye, a
 * calendar, a snack. It also moves a model or effort one step up its list. yesNo(), isGoodbye()
 * and snackMention() test the separate words that words() returns, while calendarMention()
 * searches the lowercased text for phrases. Some words stand in more than one set, so what a word
 * does depends on which function asks. The lists are constant and nothing is kept between calls.
 */
#include "Orlek/WordRules.hpp"

#include "Foundation/UnicodeText.hpp"
#include "Orlek/Matching.hpp"

#include <algorithm>
#include <set>

namespace quillabode::orlek {

namespace {

using WordSet = std::set<std::string, std::less<>>;

// "undo" is a no word: "undo it" must never read as consent.
const WordSet noWords{"no", "nope", "nah", "cancel", "stop", "dont", "don", "wait", "nahi", "na", "mat", "undo"};

const WordSet yesWords{"yes",     "yeah", "yep", "yup", "sure",    "ok",     "okay",       "go",
                       "confirm", "haan", "ha",  "han", "correct", "please", "absolutely", "definitely"};

const WordSet goodbyeWords{"thank",    "thanks",    "thx",   "bye",  "goodbye", "cheers",
                           "shukriya", "dhanyavad", "later", "ttyl", "all",     "nothing"};

// A line of fillers alone, such as "cool great", gives nullopt in yesNo() and false in
// isGoodbye(). "ok", "okay" and "yeah" are also in yesWords, so they do count as consent.
const WordSet fillerWords{"you",  "so",   "much",  "a",    "lot",  "man",     "bro",  "dude",  "buddy", "orlek", "ok",
                          "okay", "cool", "great", "nice", "good", "alright", "that", "thats", "s",     "is",    "it",
                          "else", "for",  "now",   "see",  "ya",   "yeah",    "done", "bhai",  "night", "have",  "day"};

// Words a consent line may hold besides yes words and fillers: "just do it", "go ahead".
const WordSet consentWords{"do", "just", "ahead"};

// A consent line is short; anything longer is asked again.
constexpr std::size_t longestConsent = 6;

const char* const personalPhrases[] = {"personal", "private", "my own calendar", "home calendar", "gmail"};

// "my work " and "the work " end in a space so that "the workshop" does not match;
// calendarMention() pads the text so that they still match at its end.
const char* const workPhrases[] = {"office",     "tarquil",        "work calendar", "work meeting",
                                   "work event", "work stuff",     "work schedule", "work one",
                                   "open work",  "switch to work", "back to work",  "go to work",
                                   "show work",  "use work",       "my work ",      "the work "};

const WordSet eatingWords{"eat",  "have", "take", "munch", "chew",    "snack",
                          "feed", "grab", "here", "some",  "another", "more"};

// The transparent std::less<> of WordSet lets find() take the view without building a string.
bool has(const WordSet& set, std::string_view word) { return set.find(word) != set.end(); }

// The phrase must not be empty: the search would then match at the same place for ever.
void removeEvery(std::string& text, std::string_view what) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

// A word shorter than the prefix is compared whole and fails, so no length test is needed.
bool beginsWith(std::string_view word, std::string_view prefix) { return word.substr(0, prefix.size()) == prefix; }

} // namespace

std::string toString(Snack snack) { return snack == Snack::almonds ? "almonds" : "spinach"; }

std::optional<Snack> snackFromString(std::string_view text) {
    if (text == "almonds") return Snack::almonds;
    if (text == "spinach") return Snack::spinach;
    return std::nullopt;
}

// powerUp() moves one place to the right in this list, so the order matters.
const std::vector<std::string>& brainModels() {
    static const std::vector<std::string> models{"haiku", "sonnet", "opus"};
    return models;
}

// brainTimeout() has its own table of these names; one added only here would get its default of 40
// seconds.
const std::vector<std::string>& brainEfforts() {
    static const std::vector<std::string> efforts{"low", "medium", "high", "xhigh", "max"};
    return efforts;
}

std::optional<bool> yesNo(std::string_view text) {
    const std::vector<std::string> list = words(text);
    // A no word anywhere wins. It is looked for before the length test, so a long line with "wait"
    // in it still gives false.
    if (std::any_of(list.begin(), list.end(), [](const std::string& w) { return has(noWords, w); })) return false;
    if (list.empty() || list.size() > longestConsent) return std::nullopt;
    bool consent = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string& word = list[i];
        if (has(yesWords, word)) consent = true;
        // "do it" counts only as two whole words side by side.
        if (word == "do" && i + 1 < list.size() && list[i + 1] == "it") consent = true;
        // One unknown word voids the consent: "yes" gives true, but "yes move friday" stops at
        // "move".
        if (!has(yesWords, word) && !has(fillerWords, word) && !has(consentWords, word)) return std::nullopt;
    }
    // "just that" passes the test of each word yet holds no consent.
    if (!consent) return std::nullopt;
    return true;
}

// "thanks man" passes; "thanks book it" fails on "book", and "cool" fails because one goodbye word
// is required.
bool isGoodbye(std::string_view text) {
    const std::vector<std::string> list = words(text);
    if (list.empty() || list.size() > 8) return false;
    if (std::none_of(list.begin(), list.end(), [](const std::string& w) { return has(goodbyeWords, w); })) return false;
    return std::all_of(list.begin(), list.end(),
                       [](const std::string& w) { return has(goodbyeWords, w) || has(fillerWords, w); });
}

std::optional<std::string> calendarMention(std::string_view text) {
    std::string padded = " " + UnicodeText::lowercased(text) + " ";
    // Tested first, so a text that names both calendars gives "personal".
    for (const char* phrase : personalPhrases)
        if (padded.find(phrase) != std::string::npos) return std::string("personal");
    // Without these cuts "my work out plan" would match "my work ".
    removeEvery(padded, "work out");
    removeEvery(padded, "workout");
    for (const char* phrase : workPhrases)
        if (padded.find(phrase) != std::string::npos) return std::string("work");
    return std::nullopt;
}

std::optional<Snack> snackMention(std::string_view text) {
    const std::vector<std::string> list = words(text);
    // From seven words on, the line needs an eating word: "are almonds any good for the heart"
    // gives nullopt.
    if (list.size() >= 7 &&
        std::none_of(list.begin(), list.end(), [](const std::string& w) { return has(eatingWords, w); }))
        return std::nullopt;
    // Almonds win when both snacks are named.
    if (std::any_of(list.begin(), list.end(),
                    [](const std::string& w) { return beginsWith(w, "almond") || w == "badam"; }))
        return Snack::almonds;
    if (std::any_of(list.begin(), list.end(),
                    [](const std::string& w) { return beginsWith(w, "spinach") || w == "palak"; }))
        return Snack::spinach;
    return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> powerUp(Snack snack, std::string_view model,
                                                           std::string_view effort) {
    const auto& list = snack == Snack::almonds ? brainModels() : brainEfforts();
    const std::string_view current = snack == Snack::almonds ? model : effort;
    auto at = std::find(list.begin(), list.end(), current);
    // An unknown name and the last one in the list both end here, so at + 1 below is a real
    // element. Almonds with sonnet and low give opus and low; spinach with max gives nullopt.
    if (at == list.end() || at + 1 == list.end()) return std::nullopt;
    if (snack == Snack::almonds) return std::pair{*(at + 1), std::string(effort)};
    return std::pair{std::string(model), *(at + 1)};
}

std::string powerLabel(std::string_view model, std::string_view effort) {
    const std::string shownEffort = effort == "xhigh" ? std::string("X-HIGH") : UnicodeText::uppercased(effort);
    return UnicodeText::uppercased(model) + " / " + shownEffort;
}

} // namespace quillabode::orlek
