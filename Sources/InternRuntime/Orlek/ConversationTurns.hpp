#pragma once

#include "Foundation/Clock.hpp"
#include "Orlek/Config.hpp"
#include "Orlek/ConversationServices.hpp"
#include "Orlek/ConversationState.hpp"
#include "Orlek/InternLog.hpp"
#include "Orlek/Records.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillabode::orlek {

/// The turn engine: acts on one answer of the conversation brain. It runs the room lookups the model asked for
/// and hands their results straight back, loads people and rooms when a proposal needs them, checks every
/// proposed change and either proposes what passed or tells the model why nothing did. It never changes the
/// calendar itself. It also holds the mail turn. Every step after a wait first checks that the chat and the
/// account are still the turn's own. Main thread only.
class ConversationTurns {
public:
    using Pair = ConversationState::Pair;

    /// What the engine asks of the conversation it serves.
    class Host {
    public:
        virtual ~Host() = default;
        /// Whether the intern's windows are out.
        virtual bool active() const = 0;
        /// Shows and speaks a line, then listens or opens the typing row.
        virtual void sayThenContinue(const std::string& text, const std::string& spoken) = 0;
        /// Shows the proposal with yes and no and speaks the question; the answer goes to the confirmation.
        virtual void askToConfirm(const std::string& text, const std::string& spoken) = 0;
        virtual void endChat(const std::optional<std::string>& farewell) = 0;
    };

    ConversationTurns(Config& config, InternLog& log, const Clock& clock, ConversationState& state,
                      ConversationServices& services, Host& host);
    ~ConversationTurns();
    ConversationTurns(const ConversationTurns&) = delete;
    ConversationTurns& operator=(const ConversationTurns&) = delete;

    /// Acts on the brain's reply to a question sent in `chat` on `account`; `done` runs once the turn is over,
    /// also when it was dropped as stale.
    void respond(const Reply& reply, std::uint64_t chat, const std::string& account, std::function<void()> done);
    /// Nothing when the proposal books no room or its room is free at the meeting's time; else what to tell him.
    /// Tests no staleness: the caller does once it hears back.
    void roomFailure(const Pair& pair, const std::string& account,
                     std::function<void(std::optional<std::string>)> done);
    /// Waits for the mail assistant's answer to `question` and shows it, unless the chat, the account or the
    /// windows moved on meanwhile.
    void mail(const std::string& question, const std::string& account, std::uint64_t chat);

private:
    struct Turn;

    bool stale(const Turn& turn) const;
    void lookupPass(std::shared_ptr<Turn> turn);
    void lookUp(std::shared_ptr<Turn> turn, std::vector<Action> lookups, std::size_t index);
    void afterLookups(std::shared_ptr<Turn> turn);
    void loadPeople(std::shared_ptr<Turn> turn);
    void loadRooms(std::shared_ptr<Turn> turn);
    void checkTurn(std::shared_ptr<Turn> turn);
    void checkRooms(std::shared_ptr<Turn> turn, std::size_t index);
    void propose(std::shared_ptr<Turn> turn);

    Config& config_;
    InternLog& log_;
    const Clock& clock_;
    ConversationState& state_;
    ConversationServices& services_;
    Host& host_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quillabode::orlek
