#pragma once

#include "Foundation/Clock.hpp"
#include "Foundation/Scheduler.hpp"
#include "Orlek/ActionChecks.hpp"
#include "Orlek/Config.hpp"
#include "Orlek/ConversationConfirmation.hpp"
#include "Orlek/ConversationServices.hpp"
#include "Orlek/ConversationState.hpp"
#include "Orlek/ConversationTurns.hpp"
#include "Orlek/ConversationView.hpp"
#include "Orlek/DialogRules.hpp"
#include "Orlek/InternLog.hpp"
#include "Orlek/Pose.hpp"
#include "Orlek/Records.hpp"
#include "Orlek/SpeechAudio.hpp"
#include "Orlek/WordRules.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace quillabode::orlek {

/// The conversation brain's standing instructions.
const std::string& personaPrompt();

/// What he says when his language-model program cannot run: in his box (shown and spoken) and on his settings page.
struct BrainTrouble {
    std::string shown;
    std::string spoken;
    std::string note;
    bool operator==(const BrainTrouble&) const = default;
};

/// Nothing while the program is in place and its last start (when given) did not fail; otherwise what to install
/// or why it would not start.
std::optional<BrainTrouble> brainTrouble(const Config& config, const std::optional<std::string>& startFailure);

/// The intern's side of a chat: opening and closing it, routing the user's lines and what the brain is told.
/// The turn engine acts on the brain's answers and the confirmation applies changes only after the user's yes;
/// both work on this chat's state. Asynchronous work captures the chat number (and where it matters the
/// account) and does nothing once either has moved on. Main thread only.
class Conversation : private ConversationTurns::Host, private ConversationConfirmation::Host {
public:
    using Mode = DialogState::Mode;
    using Pair = ConversationState::Pair;

    Conversation(Config& config, InternLog& log, const Clock& clock, Scheduler& scheduler, ConversationView& view,
                 ConversationServices services, std::uint32_t seed = std::random_device{}());
    ~Conversation() override;
    Conversation(const Conversation&) = delete;
    Conversation& operator=(const Conversation&) = delete;

    void summon(bool typed);
    void handle(const std::string& line) override;
    void eat(Snack snack);
    void switchCalendar(const std::string& account);
    void endChat(const std::optional<std::string>& farewell) override;
    void reset();
    void brainChanged();
    void choose(bool yes) { confirmation_.choose(yes); }
    void listenForChoice() { confirmation_.listenForChoice(); }
    /// The spoken or typed turn: true after summoning to talk or the mic button, false after typing.
    void setVoiceTurn(bool voice) { state_.voiceTurn = voice; }

    bool chatting() const { return state_.chatting; }
    bool busy() const { return state_.busy; }
    bool voiceTurn() const { return state_.voiceTurn; }
    bool mailMode() const { return state_.mailMode; }
    bool contextSent() const { return state_.contextSent; }
    std::uint64_t chatID() const { return state_.chatID; }
    const std::vector<std::string>& notesForBrain() const { return state_.notesForBrain; }
    const std::vector<Pair>& pending() const { return state_.pending; }
    const std::string& pendingCalendar() const { return state_.pendingCalendar; }
    const std::vector<CalEvent>& events() const { return state_.events; }
    const std::vector<Person>& people() const { return state_.people; }
    const std::vector<Room>& rooms() const { return state_.rooms; }
    const std::set<std::string>& typedEmails() const { return state_.typedEmails; }

private:
    struct AgendaLoad;

    std::string account() const { return config_.account(); }
    void startAgenda(const std::string& account);
    void awaitAgenda(const std::shared_ptr<AgendaLoad>& load, std::function<void(const ConversationServices::Agenda&)>);
    void later(double seconds, std::function<void()> action);
    void listenOrType();
    void afterQuestion();
    void say(const std::string& text, const std::optional<std::string>& spoken, std::function<void()> then,
             Mode mode = Mode::text, Pose pose = Pose::talk);
    std::optional<BrainTrouble> brainTroubleNow() const;
    std::string pick(const std::vector<std::string>& lines);

    void question(const std::string& line, std::uint64_t chat);
    void send(std::shared_ptr<std::string> message, const std::string& line, std::uint64_t chat);
    void handleMail(const std::string& line);

    // What the turn engine and the confirmation ask of the flow.
    bool active() const override { return view_.active(); }
    void sayThenContinue(const std::string& text, const std::string& spoken) override;
    void askToConfirm(const std::string& text, const std::string& spoken) override;

    Config& config_;
    InternLog& log_;
    const Clock& clock_;
    Scheduler& scheduler_;
    ConversationView& view_;
    ConversationServices services_;
    std::mt19937 random_;
    ConversationState state_;
    ConversationTurns turns_;
    ConversationConfirmation confirmation_;
    std::shared_ptr<AgendaLoad> agendaTask_;
    std::vector<Scheduled> delayed_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quillabode::orlek
