#include "Orlek/Conversation.hpp"

#include "Orlek/ConversationShared.hpp"
#include "Orlek/DesktopRules.hpp"
#include "Orlek/Matching.hpp"
#include "Orlek/Texts.hpp"

#include <algorithm>

namespace quillabode::orlek {

using ConversationShared::joined;

namespace {

const std::string noNote = "[app] He said NO to your proposed change. Nothing changed.";
const std::string meetingChanged = "That meeting changed or couldn't be refreshed. Ask again before booking its room.";

} // namespace

struct Conversation::Applying {
    std::vector<Pair> pairs;
    std::size_t index = 0;
    std::uint64_t chat = 0;
    std::string account;
    std::vector<Pair> done;
    std::vector<std::string> failed;
    std::vector<std::string> notes;
};

void Conversation::choose(bool yes) {
    if (pending_.empty()) return;
    if (view_.recording()) view_.discardRecording();
    auto run = std::make_shared<Applying>();
    run->pairs = std::move(pending_);
    pending_.clear();
    run->account = pendingCalendar_;
    view_.blip(yes ? Blip::chime : Blip::tick);
    if (!yes) {
        notes_.push_back(noNote);
        sayThenContinue("Cool, leaving it.", "Cool, leaving it.");
        return;
    }
    view_.thinking();
    busy_ = true;
    run->chat = chatID_;
    apply(run);
}

void Conversation::stopApplying(const Applying& run) {
    if (chatID_ == run.chat) busy_ = false;
}

void Conversation::apply(std::shared_ptr<Applying> run) { applyNext(run); }

void Conversation::applyNext(std::shared_ptr<Applying> run) {
    const auto current = [this, run] { return chatID_ == run->chat && account() == run->account; };
    if (!current()) {
        stopApplying(*run);
        return;
    }
    if (run->index >= run->pairs.size()) {
        applied(run);
        return;
    }
    const auto& [action, event] = run->pairs[run->index];
    if (action.op != "addroom") {
        applyChecked(run);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    services_.agenda(run->account, 7, [this, alive, run](ConversationServices::Agenda result) {
        if (!alive.lock()) return;
        if (chatID_ != run->chat || account() != run->account) {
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
        if (!now || now->organizer.value_or("") != "me" || now->day != original.day || now->start != original.start ||
            now->end != original.end) {
            run->failed.push_back(original.title);
            run->notes.push_back(meetingChanged);
            ++run->index;
            applyNext(run);
            return;
        }
        applyChecked(run);
    });
}

void Conversation::applyChecked(std::shared_ptr<Applying> run) {
    std::weak_ptr<bool> alive = alive_;
    roomFailure(run->pairs[run->index], run->account, [this, alive, run](std::optional<std::string> failure) {
        if (!alive.lock()) return;
        if (chatID_ != run->chat || account() != run->account) {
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
        services_.apply(action, run->account, [this, alive, run](bool made) {
            if (!alive.lock()) return;
            const auto& pair = run->pairs[run->index];
            if (made)
                run->done.push_back(pair);
            else
                run->failed.push_back(pair.second.title);
            ++run->index;
            applyNext(run);
        });
    });
}

void Conversation::applied(std::shared_ptr<Applying> run) {
    std::weak_ptr<bool> alive = alive_;
    services_.agenda(run->account, 7, [this, alive, run](ConversationServices::Agenda result) {
        if (!alive.lock()) return;
        if (auto* fresh = std::get_if<std::vector<CalEvent>>(&result)) {
            if (chatID_ != run->chat || account() != run->account) {
                stopApplying(*run);
                return;
            }
            events_ = std::move(*fresh);
        } else if (chatID_ != run->chat) {
            log_.log("closed during changes: " + std::to_string(run->done.size()) + " done, " +
                     std::to_string(run->failed.size()) + " failed");
            return;
        }
        for (const auto& note : run->notes)
            notes_.push_back("[app] " + note + " Nothing booked for that proposal.");
        std::vector<std::string> changes;
        for (const auto& [action, event] : run->done)
            changes.push_back(pastVerb(action.op) + " " + event.title);
        for (const auto& title : run->failed)
            changes.push_back("FAILED " + title);
        notes_.push_back("[app] Changes made: " + joined(changes, "; ") + ". Updated calendar follows.\n" +
                         calendarContext(events_, clock_.now(), config_.zone(), account()));
        std::string summary = resultLine(run->done, run->failed);
        if (!run->notes.empty()) summary += " " + joined(run->notes, " ");
        sayThenContinue(summary + "\nAnything else?", summary + " Anything else?");
        busy_ = false;
    });
}

void Conversation::listenForChoice() {
    if (!voiceTurn_ || !config_.env("ELEVENLABS_API_KEY")) return;
    const std::uint64_t chat = chatID_;
    std::weak_ptr<bool> alive = alive_;
    view_.listenForChoice([this, alive, chat](const std::string& transcript) {
        if (!alive.lock() || chatID_ != chat) return;
        log_.log("heard (choice): " + transcript);
        if (const auto answer = yesNo(transcript)) {
            choose(*answer);
            return;
        }
        view_.setMode(Mode::text);
        pending_.clear();
        handle(transcript);
    });
}

} // namespace quillabode::orlek
