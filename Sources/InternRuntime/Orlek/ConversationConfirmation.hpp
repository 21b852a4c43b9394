#pragma once

#include "Foundation/Clock.hpp"
#include "Orlek/Config.hpp"
#include "Orlek/ConversationServices.hpp"
#include "Orlek/ConversationState.hpp"
#include "Orlek/ConversationTurns.hpp"
#include "Orlek/ConversationView.hpp"
#include "Orlek/InternLog.hpp"

#include <memory>
#include <string>

namespace quillabode::orlek {

/// The user's answer to a proposal: a no drops it; a yes applies it change by change through the calendar
/// script, re-checking before each step that the chat and the calendar are still the proposal's, then refreshes
/// the agenda, tells the brain what changed and tells the user the result. Main thread only.
class ConversationConfirmation {
public:
    using Pair = ConversationState::Pair;

    /// What the confirmation asks of the conversation it serves.
    class Host {
    public:
        virtual ~Host() = default;
        /// Shows and speaks a line, then listens or opens the typing row.
        virtual void sayThenContinue(const std::string& text, const std::string& spoken) = 0;
        /// A spoken line that was neither yes nor no, handled as a new request.
        virtual void handle(const std::string& line) = 0;
    };

    ConversationConfirmation(Config& config, InternLog& log, const Clock& clock, ConversationState& state,
                             ConversationServices& services, ConversationView& view, ConversationTurns& turns,
                             Host& host);
    ~ConversationConfirmation();
    ConversationConfirmation(const ConversationConfirmation&) = delete;
    ConversationConfirmation& operator=(const ConversationConfirmation&) = delete;

    /// Takes the pending proposal, if any, and applies it on a yes or drops it on a no.
    void choose(bool yes);
    /// Listens for a spoken yes or no after the question, when the turn was spoken and a voice is set up.
    void listenForChoice();

private:
    struct Applying;

    bool current(const Applying& run) const;
    void stopApplying(const Applying& run);
    void applyNext(std::shared_ptr<Applying> run);
    void applyChecked(std::shared_ptr<Applying> run);
    void applied(std::shared_ptr<Applying> run);

    Config& config_;
    InternLog& log_;
    const Clock& clock_;
    ConversationState& state_;
    ConversationServices& services_;
    ConversationView& view_;
    ConversationTurns& turns_;
    Host& host_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quillabode::orlek
