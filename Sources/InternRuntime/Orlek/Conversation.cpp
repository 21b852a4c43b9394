/*
 * Runs a chat from the opening greeting to the goodbye. A line from the user is first tried as a
 * yes or no, a snack, a calendar switch, a goodbye or a mail request, and otherwise goes to the
 * brain together with the calendar and queued notes; the parsed reply is handed on to the turn
 * handler. State is shared with the turn and confirmation helpers. Slow work carries the chat
 * number it began under, and its callbacks compare that number before continuing, so opening,
 * closing or switching calendars makes earlier work stale. A busy flag keeps a second line out
 * while one is being answered.
 */
#include "Orlek/Conversation.hpp"

#include "Foundation/Regex.hpp"
#include "Orlek/ConversationShared.hpp"
#include "Orlek/DesktopRules.hpp"
#include "Orlek/Guarded.hpp"
#include "Orlek/Matching.hpp"
#include "Orlek/Texts.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <unistd.h>

namespace quillabode::orlek {

using ConversationShared::joined;
using ConversationShared::lowered;

namespace {

/// A path under the home folder written with "~".
std::string homeRelative(const Config& config, const std::filesystem::path& path) {
    // The character after the home folder must be a slash: with home "/home/sam",
    // "/home/sam/bin/x" becomes "~/bin/x", but "/home/sammy/x" stays whole. The home folder itself
    // is also left as it is.
    const std::string home = config.home().string();
    const std::string whole = path.string();
    if (!home.empty() && whole.size() > home.size() && whole.compare(0, home.size(), home) == 0 &&
        whole[home.size()] == '/')
        return "~" + whole.substr(home.size());
    return whole;
}

// Both notes carry the "[app]" prefix that the persona prompt explains to the brain as coming from
// the app. This one waits in notesForBrain until the next send(); the one below takes the
// calendar's place in a single message.
const std::string unconfirmedNote = "[app] He didn't confirm the last change; nothing was changed.";
const std::string agendaFailure = "[app] The calendar couldn't be loaded right now (network). Tell him briefly.";

std::string upper(std::string_view text) {
    std::string out(text);
    // The unsigned char parameter matters: toupper is undefined for the negative values a plain
    // char can hold in UTF-8 text.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

// Expects a lowercased line, as handle() passes it. The word boundaries keep parts of longer words
// from matching, and a failed match attempt reads as false.
bool mailWords(const std::string& line) {
    static const Regex words(R"(\b(e-?mails?|inbox|gmail|mailbox)\b)");
    return words.contains(line).value_or(false);
}

// Lets a line leave mail mode: handle() asks this when the previous request was about mail and the
// new line has no mail word of its own.
bool calendarWords(const std::string& line) {
    static const Regex words(R"(\b(calendar|meetings?|agenda|schedule|events?|rooms?)\b)");
    return words.contains(line).value_or(false);
}

} // namespace

// The JSON shape asked for here is what send() gives to parseReply(), and the "[app]" prefix is
// the one this code puts on its notes, so a change to either has to be made on both sides. The
// text is built on first use and the reference stays valid afterwards.
const std::string& personaPrompt() {
    static const std::string prompt =
        R"PROMPT(You are Orlek, a 22-year-old intern who lives on the user's Linux desktop as a small pixel-art sprite in a grey hoodie. You share his first name; that is a running joke you mention only if he does. You are fresh out of college, a bit bored, dry and low-energy, but quick and genuinely helpful. Casual Indian English is fine. Never rude, no cringe slang, no exclamation marks.

CALENDARS: you look after two calendars, WORK and PERSONAL, and only ever see one at a time; an [app] message says which. The app switches calendars itself when he asks. Never mention or guess what is on the other calendar. The real calendar arrives in messages that start with [app]. Never invent events. Times are IST; say them naturally.

REPLY with one JSON object and nothing else, no code fences:
{"say": string, "show": string, "actions": [{"op": string, "id": string, "title": string}], "end": boolean}

"say" is spoken aloud: one or two short sentences that summarise instead of reading lists. Counts and times in it match "show" exactly. Shorten long titles.

"show" is text for a small retro dialog box about 34 characters wide: plain text, no markdown, no emoji, no bullets. An agenda is one numbered line per meeting: the number, a full stop, the start time as HH:MM and a short meaningful title of about 22 characters, never cutting a word. The only status tags are "(declined)" for a meeting he declined, "(maybe)" for tentative and "(yours)" for one he organises; needsAction and accepted get no tag, and raw status words are never printed. Leave out lunch, personal blocks and all-day items unless asked; leave out declined meetings unless he asks for everything or names their number. At most 10 lines.

"actions" are the changes he asks for, or a read-only room lookup:
- "declined", "accepted", "tentative" answer meetings other people organise. "delete" only for events whose organizer is "me". Asked to cancel someone else's meeting, decline it and say you can only decline.
- "create" adds an event to the current calendar with "title", "date" (YYYY-MM-DD), "start" and "end" (HH:MM) and no "id". Work dates out from the Now given. No length given means one hour; no time given means ask. "guests" lists names exactly as he said them, or e-mail addresses he gave; the app looks names up in his past meetings and adds a Google Meet link.
- "invite" with "id" and "guests" adds people to an event he organises, only those he asked for.
- "rooms" with "date", "start" and "end" asks which rooms are free then. It is read-only and needs no yes or no. The app answers at once with the free rooms of his meeting history, office rooms first, with seats; answer that result in the same turn, naming a few rooms and capacities, never inventing availability.
- Book a room with "room" on a "create", or with "addroom" plus "id" and "room" for an event he organises, using names exactly as the app lists them (pass a partial name on for the app to resolve or ask about). Never invent room e-mail addresses. The app re-checks availability before booking. Ask for a room lookup separately from changes; after a lookup, propose a requested booking again with an exact listed name.
- Copy ids exactly from the calendar data. "The second one" means the last numbered list you showed.
- The app makes the change and reports the result, so never say a change is done. On both calendars the app asks him YES or NO before any change, so phrase "say" as a question and keep "show" short.

An ambiguous request gets one short question and no actions. An empty calendar is said plainly.

"end" is true only when he is wrapping up (thanks, bye, that's all), with a short, lazy goodbye in "say".

Anything other than the calendar gets a one-line answer when trivial; otherwise say you are only on calendar duty for now.

Messages starting with [app] come from the app, not from him: calendar refreshes and results of changes. Answer room lookup results at once; for other notes, answer his accompanying request.)PROMPT";
    return prompt;
}

// One calendar request, which may finish before or after somebody asks for it. Until `result` is
// set, callers queue in `waiters`. The service's callback shares ownership, so a load replaced in
// agendaTask_ still lives long enough to serve those already waiting on it.
struct Conversation::AgendaLoad {
    std::optional<ConversationServices::Agenda> result;
    std::vector<std::function<void(const ConversationServices::Agenda&)>> waiters;
};

// The helpers are given the member services_, because the parameter has been moved from by then.
// Members are built in the order of their declaration, so keep state_ and services_ declared
// before turns_, and turns_ before confirmation_.
Conversation::Conversation(Config& config, InternLog& log, const Clock& clock, Scheduler& scheduler,
                           ConversationView& view, ConversationServices services, std::uint32_t seed)
    : config_(config), log_(log), clock_(clock), scheduler_(scheduler), view_(view), services_(std::move(services)),
      random_(seed), turns_(config, log, clock, state_, services_, *this),
      confirmation_(config, log, clock, state_, services_, view, turns_, *this) {}

Conversation::~Conversation() {
    // Reset first, so that callbacks wrapped by guarded() find the token gone before the timers
    // are dropped.
    alive_.reset();
    delayed_.clear();
}

void Conversation::later(double seconds, std::function<void()> action) {
    // Handles of timers that have finished are removed here, which keeps the list from growing
    // through a long session.
    std::erase_if(delayed_, [](const Scheduled& each) { return !each.isActive(); });
    auto run = guarded(alive_, *this, [action = std::move(action)](Conversation&) {
        if (action) action();
    });
    delayed_.push_back(scheduler_.after(seconds, std::move(run)));
}

std::string Conversation::pick(const std::vector<std::string>& lines) {
    // `lines` must not be empty: size() - 1 would wrap around to a huge upper bound and the index
    // would run past the end.
    std::uniform_int_distribution<std::size_t> index(0, lines.size() - 1);
    return lines[index(random_)];
}

void Conversation::startAgenda(const std::string& account) {
    auto load = std::make_shared<AgendaLoad>();
    // Stored before the service is called, so an answer delivered at once still lands in the
    // current load.
    agendaTask_ = load;
    services_.agenda(account, 7, [load](ConversationServices::Agenda result) {
        load->result = std::move(result);
        // Moved out before any of them runs, because a waiter may start a new agenda load and
        // should not disturb the list being walked.
        auto waiters = std::move(load->waiters);
        for (auto& waiter : waiters)
            waiter(*load->result);
    });
}

void Conversation::awaitAgenda(const std::shared_ptr<AgendaLoad>& load,
                               std::function<void(const ConversationServices::Agenda&)> then) {
    auto guardedThen =
        guarded(alive_, *this,
                [then = std::move(then)](Conversation&, const ConversationServices::Agenda& result) { then(result); });
    // A finished load answers straight away, within this call; a pending one answers from the
    // service's callback. Callers must cope with both.
    if (load->result)
        guardedThen(*load->result);
    else
        load->waiters.push_back(std::move(guardedThen));
}

void Conversation::say(const std::string& text, const std::optional<std::string>& spoken, std::function<void()> then,
                       Mode mode, Pose pose) {
    std::function<void()> done;
    // Without a follow-up the view gets an empty function, so nothing happens after the text; the
    // brain trouble messages use this.
    if (then) done = guarded(alive_, *this, [then = std::move(then)](Conversation&) { then(); });
    view_.show(text, spoken, mode, pose, std::move(done));
}

void Conversation::sayThenContinue(const std::string& text, const std::string& spoken) {
    say(text, spoken, [this] { listenOrType(); });
}

void Conversation::askToConfirm(const std::string& text, const std::string& spoken) {
    // Mode::choice makes handle() try the next line as a yes or no. The follow-up listens only in
    // a voice turn; after a typed turn the box just waits for the choice.
    say(
        text, spoken, [this] { afterQuestion(); }, Mode::choice, Pose::talk);
}

void Conversation::listenOrType() {
    // Listening needs both a voice turn and a speech key. The key is looked up each time, so one
    // added to ".env" during a chat counts from the next turn; without it the user gets the input
    // row.
    if (state_.voiceTurn && config_.env("ELEVENLABS_API_KEY"))
        view_.startListening();
    else
        view_.showInputRow();
}

void Conversation::afterQuestion() {
    if (state_.voiceTurn && config_.env("ELEVENLABS_API_KEY")) listenForChoice();
}

// MARK: Opening, routing and closing

std::optional<BrainTrouble> brainTrouble(const Config& config, const std::optional<std::string>& startFailure) {
    // Looks for a missing program before considering `startFailure`, since a start failure is only
    // to be expected then and the advice to install is the useful one. Each result holds the text
    // for the box, the spoken line and a longer explanation.
    const auto program = config.claude();
    std::error_code error;
    // The error_code form turns a failed lookup into "not installed" instead of an exception. The
    // execute check also rejects a file that is there but cannot be run by this user.
    const bool installed = std::filesystem::is_regular_file(program, error) && ::access(program.c_str(), X_OK) == 0;
    const std::string where = homeRelative(config, program);
    // A path or a message ends without a full stop; in a box whose lines also break on their own, only an
    // empty line shows that the next sentence begins.
    if (!installed)
        return BrainTrouble{"Can't think: Claude Code isn't\ninstalled. I need its claude\ncommand at " + where +
                                "\n\nInstall it, then call me again.",
                            "I can't think without Claude Code. Install it, then call me again.",
                            "Claude Code isn't installed: he thinks with its claude command at " + where +
                                ". Install Claude Code, or set INTERN_CLAUDE in " +
                                homeRelative(config, config.root() / ".env") + " to where it is."};
    if (startFailure)
        return BrainTrouble{"Claude Code won't start:\n" + *startFailure + "\n\nFix that, then call me again.",
                            "Claude Code won't start, so I can't think. Check my settings.",
                            "Claude Code at " + where + " couldn't start: " + *startFailure + "."};
    return std::nullopt;
}

std::optional<BrainTrouble> Conversation::brainTroubleNow() const {
    // The service may leave this function unset, and calling an empty std::function would throw.
    // With no start failure reported there is no trouble, and the program file is not examined.
    if (!services_.brainStartFailure) return std::nullopt;
    const auto failure = services_.brainStartFailure();
    if (!failure) return std::nullopt;
    return brainTrouble(config_, failure);
}

void Conversation::summon(bool typed) {
    if (!view_.active()) return;
    view_.willShowControls();
    // A call during an open chat starts nothing new: it begins listening if the input row is
    // waiting, or moves the text on if the box is showing some.
    if (state_.chatting) {
        if (view_.inputRowShowing() && !view_.recording())
            view_.startListening();
        else if (view_.mode() == Mode::text)
            view_.advance();
        return;
    }
    state_.chatting = true;
    // From here on, callbacks that still carry the previous number are ignored.
    ++state_.chatID;
    view_.openChanged(true);
    state_.contextSent = false;
    state_.notesForBrain.clear();
    state_.voiceTurn = !typed;
    // Has to come before brainTroubleNow(), which asks the service whether starting failed.
    services_.startBrain();
    if (const auto trouble = brainTroubleNow()) {
        // Said once, with nothing after it: repeating a line cannot help until the program is there.
        view_.blip(Blip::open);
        say(trouble->shown, trouble->spoken, nullptr);
        return;
    }
    state_.typedEmails.clear();
    // Loaded while the greeting is shown, so the first question often finds the calendar ready;
    // question() waits for it if not.
    startAgenda(account());
    services_.people(account(), [](std::vector<Person>) {});
    view_.blip(Blip::open);
    const std::string greeting = pick({"Hey, what do you need?", "Hey. What can I check?"});
    sayThenContinue(greeting, greeting);
}

void Conversation::handle(const std::string& line) {
    // A line that arrives while another is being answered is dropped, not queued.
    if (!state_.chatting || state_.busy) return;
    // With changes pending, a clear yes or no settles them. Any other line abandons them, leaves a
    // note so the brain knows nothing was changed, and is then handled as a normal request.
    if (view_.mode() == Mode::choice || !state_.pending.empty()) {
        if (const auto answer = yesNo(line)) {
            if (!state_.pending.empty()) choose(*answer);
            return;
        }
        state_.pending.clear();
        state_.notesForBrain.push_back(unconfirmedNote);
    }
    if (const auto snack = snackMention(line)) {
        eat(*snack);
        return;
    }
    if (const auto addresses = emails(line); !addresses.empty())
        state_.typedEmails.insert(addresses.begin(), addresses.end());
    // The line is not used up by the switch: "what's on my personal calendar" changes the account
    // and then goes on as a question about it. This must precede the calls below, which read the
    // account and the new chat number.
    if (const auto mentioned = calendarMention(line); mentioned && *mentioned != account()) switchCalendar(*mentioned);
    if (isGoodbye(line)) {
        endChat(pick({"Cool. Later.", "Chill. Bye.", "Alright, I'll be here.", "Okay, going back to scrolling."}));
        return;
    }
    const std::string lower = lowered(line);
    // Mail mode is sticky, so a follow-up such as "anything from the bank?" still goes to mail. A
    // calendar word ends it, unless the line also has a mail word: "emails about the meeting" is
    // mail.
    if (mailWords(lower) || (state_.mailMode && !calendarWords(lower))) {
        handleMail(line);
        return;
    }
    state_.mailMode = false;
    state_.busy = true;
    view_.thinking();
    view_.fillWhileThinking();
    question(line, state_.chatID);
}

void Conversation::handleMail(const std::string& line) {
    state_.mailMode = true;
    state_.busy = true;
    view_.thinking();
    view_.fillWhileThinking();
    // The chat number goes along so that the mail turn can be told apart from a later chat.
    turns_.mail(line, account(), state_.chatID);
}

void Conversation::question(const std::string& line, std::uint64_t chat) {
    // Shared because the waiter below is copyable and may run after this function has returned,
    // yet must add to the same text that send() finishes.
    auto message = std::make_shared<std::string>();
    // The calendar is sent once per brain session; stopping the brain clears contextSent so that
    // the next one gets it again. With no load to wait for, the question goes out without it.
    if (state_.contextSent || !agendaTask_) {
        send(message, line, chat);
        return;
    }
    awaitAgenda(agendaTask_, [this, message, line, chat](const ConversationServices::Agenda& result) {
        if (const auto* events = std::get_if<std::vector<CalEvent>>(&result)) {
            state_.events = *events;
            if (state_.chatID != chat) return;
            log_.log("agenda: " + std::to_string(state_.events.size()) + " events");
            *message += calendarContext(state_.events, clock_.now(), config_.zone(), account()) + "\n";
            state_.contextSent = true;
        } else {
            const auto& error = std::get<CalendarError>(result);
            // Asking the brain is pointless until the user has signed in again, so the question is
            // not sent and the chat closes once the message is done.
            if (error.kind() == CalendarError::Kind::authExpired) {
                if (state_.chatID == chat) {
                    say("Google sign-in expired.\nRun this in a terminal:\nnode ~/code/brindlemoor/\nauth.js " +
                            account() + " --calendar",
                        std::string("Your Google login expired, so I can't see that calendar. Sign in again and "
                                    "call me."),
                        [this] { reset(); });
                    state_.busy = false;
                }
                return;
            }
            if (state_.chatID != chat) return;
            log_.log(std::string("agenda error ") + error.what());
            *message += agendaFailure + "\n";
            // The failed load would give the same error to each later question. A fresh one
            // replaces it, and as contextSent is still false, the next question waits for that and
            // can deliver the calendar.
            startAgenda(account());
        }
        send(message, line, chat);
    });
}

// Finishes the message in a fixed order: calendar text if any, queued notes, then the user's line.
// With no calendar and one note it reads "[app] ..." followed by "User: what's next" on a new
// line; with neither it is just the "User:" line.
void Conversation::send(std::shared_ptr<std::string> message, const std::string& line, std::uint64_t chat) {
    *message += joined(state_.notesForBrain, "\n");
    // Cleared as soon as they are in the message, so that a note is not repeated with the next
    // question.
    state_.notesForBrain.clear();
    if (!message->empty()) *message += "\n";
    *message += "User: " + line;
    const Date started = clock_.now();
    services_.ask(
        *message, guarded(alive_, *this, [this, chat, started](Conversation&, std::optional<std::string> answer) {
            // The chat was closed, reopened or switched while the brain was thinking; this answer
            // belongs to none of the current state, so even busy is left alone.
            if (state_.chatID != chat) return;
            if (!answer) {
                if (const auto trouble = brainTroubleNow()) {
                    say(trouble->shown, trouble->spoken, nullptr);
                    state_.busy = false;
                    return;
                }
                // An absent answer with a startable program is treated as a passing failure. The
                // session is dropped, and contextSent is cleared with it because a new session
                // knows nothing of the calendar.
                services_.stopBrain();
                state_.contextSent = false;
                startAgenda(account());
                sayThenContinue("Uh. My brain lagged out.\nSay that again?", "Uh, my brain lagged. Say that again?");
                state_.busy = false;
                return;
            }
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.1f", clock_.now() - started);
            log_.log("brain " + std::string(seconds) + "s: " + *answer);
            turns_.respond(parseReply(*answer), chat, account(), [this, chat] {
                // Checked again because respond() may finish later, when a newer chat could have
                // set busy for its own question.
                if (state_.chatID == chat) state_.busy = false;
            });
        }));
}

void Conversation::eat(Snack snack) {
    const std::uint64_t chat = state_.chatID;
    view_.blip(Blip::tick);
    const Pose eating = snack == Snack::spinach ? Pose::eatSpinach : Pose::eatAlmonds;
    // Nothing comes back when the snack has nothing left to raise; the user is told so and the
    // settings stay as they are.
    const auto next = powerUp(snack, config_.model(), config_.effort());
    if (!next) {
        if (snack == Snack::spinach)
            say(
                "I'm full. Effort's already\nmaxed out.", std::string("I'm full. Effort's already maxed."),
                [this] { listenOrType(); }, Mode::text, eating);
        else
            say(
                "I'm full. Already on Opus,\nthat's the biggest brain.",
                std::string("I'm full. Already on the biggest brain."), [this] { listenOrType(); }, Mode::text, eating);
        return;
    }
    // Named copies: structured bindings cannot be captured by every compiler this builds with.
    const std::string model = next->first;
    const std::string effort = next->second;
    say(
        "*munch munch*", std::nullopt,
        [this, chat, snack, model, effort] {
            later(0.9, [this, chat, snack, model, effort] {
                // Nothing has been saved yet at this point, so closing the chat or switching
                // calendars during the munching leaves the model and effort unchanged.
                if (state_.chatID != chat) return;
                config_.defaults().setString("model", model);
                config_.defaults().setString("effort", effort);
                log_.log("ate " + toString(snack) + " -> " + model + " / " + effort);
                // Comes after both settings are stored, so the restarted brain can be given the
                // new values.
                brainChanged();
                view_.blip(Blip::chime);
                const auto [shown, spoken] = powerLines(snack, model, effort);
                say(
                    shown, spoken,
                    [this, chat] {
                        later(1.2, [this, chat] {
                            if (state_.chatID == chat) listenOrType();
                        });
                    },
                    Mode::text, snack == Snack::spinach ? Pose::strong : Pose::brainy);
            });
        },
        Mode::text, eating);
}

void Conversation::switchCalendar(const std::string& name) {
    if (name == account() || !Config::isAccountName(name)) return;
    // Stored first because account() reads this setting, and everything that follows should see
    // the new name.
    config_.defaults().setString("calendar", name);
    // Makes answers still on their way for the other calendar stale; busy is cleared below because
    // their callbacks will no longer do it.
    ++state_.chatID;
    state_.busy = false;
    services_.stopBrain();
    view_.stopVoice();
    if (view_.recording()) view_.discardRecording();
    services_.resetMail();
    state_.mailMode = false;
    log_.log("calendar -> " + name);
    // Events, proposed changes, people and rooms belong to the account being left, and ids from
    // one calendar must not be acted on in the other.
    state_.events.clear();
    state_.pending.clear();
    state_.people.clear();
    state_.rooms.clear();
    // With no chat open, the stored choice is enough: the next summon() loads the agenda for it.
    if (!state_.chatting) return;
    state_.contextSent = false;
    startAgenda(name);
    // Assigned rather than appended, which discards earlier notes about the other calendar.
    state_.notesForBrain = {"[app] Switched to the " + upper(name) +
                            " calendar. Forget every event from the other calendar; use only the data below."};
}

void Conversation::endChat(const std::optional<std::string>& farewell) {
    // Without a farewell, or with no chat open, there is nothing to wait for and the box closes at
    // once.
    if (!state_.chatting || !farewell) {
        reset();
        return;
    }
    // Cleared before the farewell is shown, so further lines are ignored while he waves and a new
    // summon() counts as a fresh opening.
    state_.chatting = false;
    const std::uint64_t chat = ++state_.chatID;
    state_.pending.clear();
    state_.busy = false;
    if (view_.recording()) view_.discardRecording();
    services_.stopBrain();
    services_.resetMail();
    state_.mailMode = false;
    agendaTask_.reset();
    say(
        *farewell, *farewell,
        [this, chat] {
            later(1.2, [this, chat] {
                // A summon() during the farewell or the 1.2 seconds after it has raised the
                // number, and this old goodbye must not close the new chat's box.
                if (state_.chatID != chat) return;
                view_.blip(Blip::close);
                reset();
            });
        },
        Mode::text, Pose::wave);
}

// Closes at once from any state, and may be called when no chat is open. Raising the chat number
// makes pending answers and timers that check it stale, and dropping agendaTask_ means the next
// chat does not reuse an old calendar.
void Conversation::reset() {
    state_.chatting = false;
    ++state_.chatID;
    state_.pending.clear();
    state_.busy = false;
    view_.stopVoice();
    if (view_.recording()) view_.discardRecording();
    services_.stopBrain();
    services_.resetMail();
    state_.mailMode = false;
    agendaTask_.reset();
    view_.closeBox();
    view_.openChanged(false);
}

// Restarts the brain so that new settings apply, keeping the chat open. The new session has no
// memory of the calendar, hence contextSent is cleared; an agenda already loaded is reused for it,
// and one is requested only if none exists. With no chat open, the brain stays stopped until the
// next summon().
void Conversation::brainChanged() {
    services_.stopBrain();
    state_.contextSent = false;
    if (state_.chatting) {
        services_.startBrain();
        if (!agendaTask_) startAgenda(account());
    }
    view_.updateBadge();
}

} // namespace quillabode::orlek
