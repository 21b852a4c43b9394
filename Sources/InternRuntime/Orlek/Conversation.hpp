#pragma once

#include "Foundation/Clock.hpp"
#include "Foundation/Scheduler.hpp"
#include "Orlek/ActionChecks.hpp"
#include "Orlek/Config.hpp"
#include "Orlek/DialogRules.hpp"
#include "Orlek/Envelopes.hpp"
#include "Orlek/GCal.hpp"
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
#include <variant>
#include <vector>

namespace quillabode::orlek {

/// The conversation brain's standing instructions.
const std::string& personaPrompt();

/// What a conversation needs of the intern's windows, voice and microphone. Main thread only.
class ConversationView {
public:
    using Mode = DialogState::Mode;
    virtual ~ConversationView() = default;
    /// Whether the intern's windows are out.
    virtual bool active() const = 0;
    /// The box is about to open: the owner is told and the sprite is brought out.
    virtual void willShowControls() = 0;
    virtual void openChanged(bool open) = 0;
    /// Presents a line (paged, spoken when `spoken` is set) and runs `then` once it is done.
    virtual void show(const std::string& text, const std::optional<std::string>& spoken, Mode mode, Pose pose,
                      std::function<void()> then) = 0;
    virtual void thinking() = 0;
    virtual void fillWhileThinking() = 0;
    virtual void showInputRow() = 0;
    /// Listens for the next line; a transcript comes back through Conversation::handle.
    virtual void startListening() = 0;
    /// Records one spoken answer to a choice; `heard` gets its transcript, and is not called when nothing was
    /// heard, the user answered another way or transcription failed.
    virtual void listenForChoice(std::function<void(const std::string&)> heard) = 0;
    virtual void advance() = 0;
    /// Puts the box away at once: no typing row, text mode, the idle pose, blinking afresh.
    virtual void closeBox() = 0;
    virtual Mode mode() const = 0;
    virtual void setMode(Mode mode) = 0;
    virtual bool inputRowShowing() const = 0;
    virtual void updateBadge() = 0;
    virtual void blip(Blip blip) = 0;
    /// Ends speech and typing at once and forgets what was to follow the box.
    virtual void stopVoice() = 0;
    virtual bool recording() const = 0;
    /// Ends a recording and throws it away.
    virtual void discardRecording() = 0;
};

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

/// The slow work of a conversation. Every result is delivered later on the main thread.
struct ConversationServices {
    using Agenda = std::variant<std::vector<CalEvent>, CalendarError>;
    using Free = std::variant<Availability, CalendarError>;
    std::function<void(const std::string& account, int days, std::function<void(Agenda)>)> agenda;
    std::function<void(const std::string& account, std::function<void(std::vector<Person>)>)> people;
    std::function<void(const std::string& account, std::function<void(std::vector<Room>)>)> rooms;
    std::function<void(const std::string& account, const std::string& date, const std::string& start,
                       const std::string& end, std::function<void(Free)>)>
        free;
    /// Makes one confirmed change; true when it was made.
    std::function<void(const Action& action, const std::string& account, std::function<void(bool)>)> apply;
    std::function<void()> startBrain;
    std::function<void()> stopBrain;
    /// Why the brain's last start failed, nothing when it started (may be unset).
    std::function<std::optional<std::string>()> brainStartFailure;
    /// Asks the conversation brain within its time limit; nothing when no answer came.
    std::function<void(const std::string& message, std::function<void(std::optional<std::string>)>)> ask;
    std::function<void(const std::string& question, const std::string& account,
                       std::function<void(std::optional<Reply>)>)>
        mail;
    std::function<void()> resetMail;
};

/// The intern's side of a chat: routing the user's lines, what the brain is told, the turn engine that acts
/// on its answers, and applying changes only after the user's yes. Asynchronous work captures the chat
/// number (and where it matters the account) and does nothing once either has moved on. Main thread only.
class Conversation {
public:
    using Mode = DialogState::Mode;
    using Pair = std::pair<Action, CalEvent>;

    Conversation(Config& config, InternLog& log, const Clock& clock, Scheduler& scheduler, ConversationView& view,
                 ConversationServices services, std::uint32_t seed = std::random_device{}());
    ~Conversation();
    Conversation(const Conversation&) = delete;
    Conversation& operator=(const Conversation&) = delete;

    void summon(bool typed);
    void handle(const std::string& line);
    void eat(Snack snack);
    void switchCalendar(const std::string& account);
    void endChat(const std::optional<std::string>& farewell);
    void reset();
    void brainChanged();
    void choose(bool yes);
    void listenForChoice();
    /// The spoken or typed turn: true after summoning to talk or the mic button, false after typing.
    void setVoiceTurn(bool voice) { voiceTurn_ = voice; }

    bool chatting() const { return chatting_; }
    bool busy() const { return busy_; }
    bool voiceTurn() const { return voiceTurn_; }
    bool mailMode() const { return mailMode_; }
    bool contextSent() const { return contextSent_; }
    std::uint64_t chatID() const { return chatID_; }
    const std::vector<std::string>& notesForBrain() const { return notes_; }
    const std::vector<Pair>& pending() const { return pending_; }
    const std::string& pendingCalendar() const { return pendingCalendar_; }
    const std::vector<CalEvent>& events() const { return events_; }
    const std::vector<Person>& people() const { return people_; }
    const std::vector<Room>& rooms() const { return rooms_; }
    const std::set<std::string>& typedEmails() const { return typedEmails_; }

private:
    struct AgendaLoad;
    struct Turn;
    struct Applying;

    std::string account() const { return config_.account(); }
    void startAgenda(const std::string& account);
    void awaitAgenda(const std::shared_ptr<AgendaLoad>& load, std::function<void(const ConversationServices::Agenda&)>);
    void later(double seconds, std::function<void()> action);
    void listenOrType();
    void afterQuestion();
    void say(const std::string& text, const std::optional<std::string>& spoken, std::function<void()> then,
             Mode mode = Mode::text, Pose pose = Pose::talk);
    void sayThenContinue(const std::string& text, const std::string& spoken);
    std::optional<BrainTrouble> brainTroubleNow() const;
    std::string pick(const std::vector<std::string>& lines);

    void question(const std::string& line, std::uint64_t chat);
    void send(std::shared_ptr<std::string> message, const std::string& line, std::uint64_t chat);
    void handleMail(const std::string& line);

    // The turn engine.
    void respond(const Reply& reply, std::uint64_t chat, const std::string& account, std::function<void()> done);
    bool stale(const Turn& turn) const;
    void lookupPass(std::shared_ptr<Turn> turn);
    void lookUp(std::shared_ptr<Turn> turn, std::vector<Action> lookups, std::size_t index);
    void afterLookups(std::shared_ptr<Turn> turn);
    void loadPeople(std::shared_ptr<Turn> turn);
    void loadRooms(std::shared_ptr<Turn> turn);
    void checkTurn(std::shared_ptr<Turn> turn);
    void checkRooms(std::shared_ptr<Turn> turn, std::size_t index);
    void propose(std::shared_ptr<Turn> turn);
    void roomFailure(const Pair& pair, const std::string& account,
                     std::function<void(std::optional<std::string>)> done);

    // Applying a confirmed proposal.
    void apply(std::shared_ptr<Applying> run);
    void applyNext(std::shared_ptr<Applying> run);
    void applyChecked(std::shared_ptr<Applying> run);
    void applied(std::shared_ptr<Applying> run);
    void stopApplying(const Applying& run);

    Config& config_;
    InternLog& log_;
    const Clock& clock_;
    Scheduler& scheduler_;
    ConversationView& view_;
    ConversationServices services_;
    std::mt19937 random_;

    bool chatting_ = false;
    std::uint64_t chatID_ = 0;
    bool busy_ = false;
    bool voiceTurn_ = false;
    bool mailMode_ = false;
    bool contextSent_ = false;
    std::vector<std::string> notes_;
    std::vector<CalEvent> events_;
    std::vector<Person> people_;
    std::vector<Room> rooms_;
    std::set<std::string> typedEmails_;
    std::shared_ptr<AgendaLoad> agendaTask_;
    std::vector<Pair> pending_;
    std::string pendingCalendar_;
    std::vector<Scheduled> delayed_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quillabode::orlek
