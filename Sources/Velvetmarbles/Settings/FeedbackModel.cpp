/*
 * Holds a feedback draft and the state of sending it. Setters and setState() emit changed(), and a
 * view reads the new values from there. send() moves the state from sending to sent or failed when
 * the HTTP answer comes; the draft is not cleared here, so a failed message can be sent again.
 */
#include "Settings/FeedbackModel.hpp"

#include "Remote/ControlKeys.hpp"
#include "Settings/FeedbackRequest.hpp"

namespace quillabode {

std::shared_ptr<FeedbackModel> FeedbackModel::make(std::optional<std::string> character,
                                                   FeedbackEnvironment environment) {
    // send() calls shared_from_this(), which needs an object already owned by a shared_ptr.
    return std::shared_ptr<FeedbackModel>(new FeedbackModel(std::move(character), std::move(environment)));
}

FeedbackModel::FeedbackModel(std::optional<std::string> character, FeedbackEnvironment environment)
    : character_(std::move(character)), environment_(std::move(environment)) {}

void FeedbackModel::setText(std::string text) {
    // An equal text emits nothing, so a field that writes its text back on changed() does not
    // loop.
    if (text == text_) return;
    text_ = std::move(text);
    emit changed();
}

void FeedbackModel::setEmail(std::string email) {
    if (email == email_) return;
    email_ = std::move(email);
    emit changed();
}

bool FeedbackModel::canSend() const { return state_.kind != State::Kind::sending && FeedbackRequest::canSend(text_); }

void FeedbackModel::send() {
    if (!canSend() || environment_.client == nullptr) return;
    const auto base = environment_.apiBase ? environment_.apiBase() : ControlKeys::apiBase();
    // A name that never resolves would read as a network fault; the draft stays as typed.
    if (!ControlKeys::namesAService(base)) {
        setState(State::failed(FeedbackRequest::noAddressText));
        return;
    }
    // Set before the request goes out: canSend() now refuses a second one, and an immediate answer
    // is not overwritten by this state.
    setState(State::sending());

    const auto message = FeedbackRequest::message(text_, character_, email_, environment_.version, environment_.os);
    HttpRequest request;
    request.method = "POST";
    request.url = ControlKeys::appending(base, FeedbackRequest::path);
    request.headers = {{"content-type", "application/json"}};
    request.body = FeedbackRequest::body(message);
    request.timeout = environment_.timeout;

    // The handler owns a reference, so the model lives until the answer even if its window has
    // gone.
    environment_.client->send(std::move(request), [self = shared_from_this()](HttpResponse response) {
        if (FeedbackRequest::isAccepted(response.status)) {
            self->setState(State::sent());
        } else {
            self->setState(State::failed(
                FeedbackRequest::serverError(response.body).value_or(FeedbackRequest::fallbackFailureText)));
        }
    });
}

void FeedbackModel::setState(State state) {
    // Stored before the signal, so listeners read the new state.
    state_ = std::move(state);
    emit changed();
}

} // namespace quillabode
