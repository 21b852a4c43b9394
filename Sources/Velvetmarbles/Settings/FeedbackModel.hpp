#pragma once

#include "Platform/HttpClient.hpp"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillabode {

/// What a feedback request needs from outside the form.
struct FeedbackEnvironment {
    /// Sends the request; must outlive every request it starts.
    HttpClient* client = nullptr;
    /// The web service's base address, asked at each send.
    std::function<std::string()> apiBase;
    /// The application's version ("" when unknown) and the system's description.
    std::string version;
    std::string os;
    /// Seconds without progress before a send fails.
    double timeout = 15;
};

/// What the user types into one feedback form, and the state of sending it. Lives on the main thread.
/// A request under way keeps the model alive until its reply is handled, also after the form closed.
class FeedbackModel final : public QObject, public std::enable_shared_from_this<FeedbackModel> {
    Q_OBJECT
public:
    struct State {
        enum class Kind { failed, editing, sending, sent };
        Kind kind = Kind::editing;
        /// The text shown for a failure.
        std::string failureText;

        static State editing() { return {Kind::editing, {}}; }
        static State sending() { return {Kind::sending, {}}; }
        static State sent() { return {Kind::sent, {}}; }
        static State failed(std::string text) { return {Kind::failed, std::move(text)}; }
        bool operator==(const State&) const = default;
    };

    static std::shared_ptr<FeedbackModel> make(std::optional<std::string> character, FeedbackEnvironment environment);

    const std::optional<std::string>& character() const { return character_; }
    const std::string& text() const { return text_; }
    const std::string& email() const { return email_; }
    const State& state() const { return state_; }

    void setText(std::string text);
    void setEmail(std::string email);
    /// Whether send() would start now: not sending, and two characters remain after trimming.
    bool canSend() const;
    /// Starts sending when it may; the outcome arrives later as a change of state.
    void send();

signals:
    void changed();

private:
    FeedbackModel(std::optional<std::string> character, FeedbackEnvironment environment);
    void setState(State state);

    std::optional<std::string> character_;
    FeedbackEnvironment environment_;
    std::string text_;
    std::string email_;
    State state_;
};

} // namespace quillabode
