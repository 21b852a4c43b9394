/*
 * Carries the user's answer to a proposal through to the calendar. A no leaves a note for the
 * brain and drops the changes; a yes moves them into a shared run that handles the pairs one at a
 * time, each step starting from the callback of the one before. Between steps the run compares its
 * chat number and calendar with the live ones and stops on a mismatch. After the last pair the
 * agenda is reloaded, and the outcome goes to both the brain and the user. The shared busy flag
 * stays up from the yes until that point.
 */
#include "Orlek/ConversationConfirmation.hpp"

#include "Orlek/ConversationShared.hpp"
#include "Orlek/DesktopRules.hpp"
#include "Orlek/Guarded.hpp"
#include "Orlek/Matching.hpp"
#include "Orlek/Texts.hpp"

#include <algorithm>

namespace quillabode::orlek {

using ConversationShared::joined;

namespace {

const std::string noNote = "[app] He said NO to your proposed change. Nothing changed.";
// Carries no "[app]" mark because the text goes two ways: applied adds the mark for the brain's
// copy and puts the bare sentence into the user's summary.
const std::string meetingChanged = "That meeting changed or couldn't be refreshed. Ask again before booking its room.";

} // namespace

// One confirmed batch, kept alive by the callbacks that hold it. A settled pair ends in done, or
// as a title in failed. A reason goes into notes when a check stops the change; a change that was
// tried but not made adds just its title. With three pairs, a busy room on the second and success
// on the others, the run ends with two in done, one title and one note.
struct ConversationConfirmation::Applying {
    std::vector<Pair> pairs;
    std::size_t index = 0;
    std::uint64_t chat = 0;
    std::string account;
    std::vector<Pair> done;
    std::vector<std::string> failed;
    std::vector<std::string> notes;
};

ConversationConfirmation::ConversationConfirmation(Config& config, InternLog& log, const Clock& clock,
                                                   ConversationState& state, ConversationServices& services,
                                                   ConversationView& view, ConversationTurns& turns, Host& host)
    : config_(config), log_(log), clock_(clock), state_(state), services_(services), view_(view), turns_(turns),
      host_(host) {}

ConversationConfirmation::~ConversationConfirmation() { alive_.reset(); }

void ConversationConfirmation::choose(bool yes) {
    if (state_.pending.empty()) return;
    if (view_.recording()) view_.discardRecording();
    auto run = std::make_shared<Applying>();
    // Moving the pairs out and clearing the list makes a second yes or no return at the check
    // above, so one proposal can't be applied twice.
    run->pairs = std::move(state_.pending);
    state_.pending.clear();
    // The calendar the changes were proposed for, not the one selected now, so that current can
    // notice a switch made since the proposal.
    run->account = state_.pendingCalendar;
    view_.blip(yes ? Blip::chime : Blip::tick);
    if (!yes) {
        state_.notesForBrain.push_back(noNote);
        host_.sayThenContinue("Cool, leaving it.", "Cool, leaving it.");
        return;
    }
    view_.thinking();
    state_.busy = true;
    run->chat = state_.chatID;
    applyNext(run);
}

bool ConversationConfirmation::current(const Applying& run) const {
    return state_.chatID == run.chat && config_.account() == run.account;
}

// Once the chat number has moved on, the busy flag belongs to the newer chat and must be left
// alone. It is lowered here when just the account differs.
void ConversationConfirmation::stopApplying(const Applying& run) {
    if (state_.chatID == run.chat) state_.busy = false;
}

void ConversationConfirmation::applyNext(std::shared_ptr<Applying> run) {
    if (!current(*run)) {
        stopApplying(*run);
        return;
    }
    if (run->index >= run->pairs.size()) {
        applied(run);
        return;
    }
    const auto& [action, event] = run->pairs[run->index];
    // An "addroom" targets a meeting that already exists, so that meeting is fetched again before
    // its room is checked. Other operations go straight to the room check.
    if (action.op != "addroom") {
        applyChecked(run);
        return;
    }
    services_.agenda(
        run->account, 7,
        guarded(alive_, *this, [this, run](ConversationConfirmation&, ConversationServices::Agenda result) {
            if (!current(*run)) {
                stopApplying(*run);
                return;
            }
            const auto& [proposed, original] = run->pairs[run->index];
            const auto* fresh = std::get_if<std::vector<CalEvent>>(&result);
            const CalEvent* now = nullptr;
            if (fresh)
                for (const auto& each : *fresh)
                    if (each.id == proposed.id) {
                        now = &each;
                        break;
                    }
            // A failed fetch, a missing meeting, an absent organizer and a shifted time all count
            // as changed. A meeting proposed at 10:00 and now starting at 10:30 gets no room, but
            // the pairs after it are still tried.
            if (!now || now->organizer.value_or("") != "me" || now->day != original.day ||
                now->start != original.start || now->end != original.end) {
                run->failed.push_back(original.title);
                run->notes.push_back(meetingChanged);
                ++run->index;
                applyNext(run);
                return;
            }
            applyChecked(run);
        }));
}

// Availability is asked again although the turn engine asked before proposing, because the room
// may have been taken while the user was deciding.
void ConversationConfirmation::applyChecked(std::shared_ptr<Applying> run) {
    turns_.roomFailure(
        run->pairs[run->index], run->account,
        guarded(alive_, *this, [this, run](ConversationConfirmation&, std::optional<std::string> failure) {
            if (!current(*run)) {
                stopApplying(*run);
                return;
            }
            const auto& [action, event] = run->pairs[run->index];
            if (failure) {
                run->failed.push_back(event.title);
                run->notes.push_back(*failure);
                ++run->index;
                applyNext(run);
                return;
            }
            services_.apply(action, run->account,
                            guarded(alive_, *this, [this, run](ConversationConfirmation&, bool made) {
                                const auto& pair = run->pairs[run->index];
                                if (made)
                                    run->done.push_back(pair);
                                else
                                    run->failed.push_back(pair.second.title);
                                ++run->index;
                                applyNext(run);
                            }));
        }));
}

void ConversationConfirmation::applied(std::shared_ptr<Applying> run) {
    services_.agenda(
        run->account, 7,
        guarded(alive_, *this, [this, run](ConversationConfirmation&, ConversationServices::Agenda result) {
            if (auto* fresh = std::get_if<std::vector<CalEvent>>(&result)) {
                if (!current(*run)) {
                    stopApplying(*run);
                    return;
                }
                state_.events = std::move(*fresh);
            } else if (state_.chatID != run->chat) {
                // The refresh failed and the chat has moved on, so the counts go to the log rather
                // than into another chat's notes.
                log_.log("closed during changes: " + std::to_string(run->done.size()) + " done, " +
                         std::to_string(run->failed.size()) + " failed");
                return;
            }
            for (const auto& note : run->notes)
                state_.notesForBrain.push_back("[app] " + note + " Nothing booked for that proposal.");
            std::vector<std::string> changes;
            for (const auto& [action, event] : run->done)
                changes.push_back(pastVerb(action.op) + " " + event.title);
            for (const auto& title : run->failed)
                changes.push_back("FAILED " + title);
            state_.notesForBrain.push_back(
                "[app] Changes made: " + joined(changes, "; ") + ". Updated calendar follows.\n" +
                calendarContext(state_.events, clock_.now(), config_.zone(), config_.account()));
            std::string summary = resultLine(run->done, run->failed);
            if (!run->notes.empty()) summary += " " + joined(run->notes, " ");
            host_.sayThenContinue(summary + "\nAnything else?", summary + " Anything else?");
            state_.busy = false;
        }));
}

void ConversationConfirmation::listenForChoice() {
    if (!state_.voiceTurn || !config_.env("ELEVENLABS_API_KEY")) return;
    const std::uint64_t chat = state_.chatID;
    view_.listenForChoice(
        guarded(alive_, *this, [this, chat](ConversationConfirmation&, const std::string& transcript) {
            if (state_.chatID != chat) return;
            log_.log("heard (choice): " + transcript);
            // If a button already answered, the proposal is gone and choose returns without doing
            // anything.
            if (const auto answer = yesNo(transcript)) {
                choose(*answer);
                return;
            }
            view_.setMode(ConversationView::Mode::text);
            // Dropping the proposal before the line is handled keeps a later yes from applying
            // changes the user has talked past.
            state_.pending.clear();
            host_.handle(transcript);
        }));
}

} // namespace quillabode::orlek
