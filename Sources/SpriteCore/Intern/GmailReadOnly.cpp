/*
 * Sends the two GET requests behind the mail service and turns their JSON answers into hits or a
 * thread. search and readThread check their argument first, then go through get, which obtains a
 * token, adds it as a bearer header and passes on a body only for status 200 within the size cap.
 * The static decoders throw on malformed answers, and the callbacks turn that throw into the
 * failure half of `done`. A thread may be decoded on the worker queue, in which case the result is
 * posted back through toMain_.
 */
#include "Intern/GmailReadOnly.hpp"

#include "Foundation/SerialQueue.hpp"
#include "Foundation/UnicodeText.hpp"
#include "Intern/GmailMessagePart.hpp"
#include "Intern/InternError.hpp"
#include "Intern/InternURL.hpp"

namespace quillabode {

namespace {

// Both decoders start here, so an answer that is a bare array or number throws before a member is
// looked up.
Json parsedAnswer(const std::string& body) {
    auto json = parseJson(body);
    if (!json) throw InternDecodingError("The mail answer is not JSON");
    if (!json->is_object()) throw InternDecodingError("The mail answer is not an object");
    return std::move(*json);
}

// An absent member and an explicit null both give nullptr. The pointer refers into `json`, so it
// must not outlive it.
const Json* answerMember(const Json& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || found->is_null()) return nullptr;
    return &*found;
}

// Array elements reach this function unchecked, which is why the object test is here: the element
// 5 in [5] is rejected. Null counts as mistyped, unlike in answerMember.
std::string answerString(const Json& json, const char* key) {
    if (!json.is_object()) throw InternDecodingError("Expected an object");
    const auto found = json.find(key);
    if (found == json.end() || !found->is_string())
        throw InternDecodingError(std::string("Missing or mistyped \"") + key + "\"");
    return found->get<std::string>();
}

} // namespace

GmailReadOnly::GmailReadOnly(std::shared_ptr<GmailOAuth> oauth, std::shared_ptr<InternHTTPTransport> transport,
                             std::string apiBase, std::shared_ptr<SerialQueue> worker, MainThread::Poster toMain)
    : oauth_(std::move(oauth)), transport_(std::move(transport)), apiBase_(std::move(apiBase)),
      worker_(std::move(worker)), toMain_(std::move(toMain)) {}

// readThread appends the ID to the URL path without escaping, so this check is what keeps "/", "?"
// or "%" from changing the request.
bool GmailReadOnly::validID(std::string_view id) {
    if (id.empty() || id.size() > maxThreadID) return false;
    for (const char c : id) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!plain) return false;
    }
    return true;
}

// Every branch ends in `done` with either a body or a non-null failure, which both callers rely
// on.
void GmailReadOnly::get(const std::string& path, const std::vector<std::pair<std::string, std::string>>& query,
                        InternDone<std::string> done) {
    InternHTTPRequest request;
    request.method = "GET";
    // The path follows the base directly, so apiBase_ must end in a slash: the default base and
    // "threads/ab1" give ".../me/threads/ab1".
    request.url = apiBase_ + path + (query.empty() ? std::string() : "?" + InternURL::query(query));
    request.timeout = requestTimeout;
    // `self` keeps this object alive until the token arrives. The lambda is mutable because it
    // adds a header to the captured request and then moves it out.
    oauth_->accessToken([self = shared_from_this(), request = std::move(request),
                         done = std::move(done)](std::optional<std::string> token, std::exception_ptr failure) mutable {
        if (failure || !token)
            return done(std::nullopt, failure ? failure : std::make_exception_ptr(InternError::signInRequired()));
        request.headers.emplace_back("Authorization", "Bearer " + *token);
        self->transport_->send(std::move(request), [done = std::move(done)](std::optional<InternHTTPResponse> response,
                                                                            std::exception_ptr sent) {
            if (sent || !response)
                return done(std::nullopt, sent ? sent : std::make_exception_ptr(InternError::transport()));
            // Tested before the general status check, which would otherwise report a refused token
            // as a transport failure.
            if (response->status == 401 || response->status == 403)
                return done(std::nullopt, std::make_exception_ptr(InternError::signInRequired()));
            if (response->status != 200 || response->data.size() > InternHTTPTransport::maxBodyBytes)
                return done(std::nullopt, std::make_exception_ptr(InternError::transport()));
            done(std::move(response->data), nullptr);
        });
    });
}

// A missing or null "messages" means no matches and gives an empty list; any other non-array
// throws.
std::vector<InternMailHit> GmailReadOnly::hitsFromAnswer(const std::string& body) {
    const Json json = parsedAnswer(body);
    std::vector<InternMailHit> hits;
    const Json* messages = answerMember(json, "messages");
    if (!messages) return hits;
    if (!messages->is_array()) throw InternDecodingError("\"messages\" is not an array");
    for (const auto& hit : *messages) {
        // Each entry is decoded before the cap is applied, so a malformed twelfth hit fails the
        // whole answer although only the first ten are kept.
        InternMailHit entry{answerString(hit, "id"), answerString(hit, "threadId"), {}};
        if (hits.size() < maxHits) hits.push_back(std::move(entry));
    }
    return hits;
}

InternMailThread GmailReadOnly::threadFromAnswer(const std::string& body, const std::string& id) {
    const Json json = parsedAnswer(body);
    const std::string answered = answerString(json, "id");
    const auto list = json.find("messages");
    if (list == json.end() || !list->is_array()) throw InternDecodingError("Missing or mistyped \"messages\"");
    // The whole answer decodes before anything is judged.
    std::vector<std::pair<std::string, GmailMessagePart>> messages;
    for (const auto& message : *list) {
        std::string messageID = answerString(message, "id");
        const auto payload = message.find("payload");
        if (payload == message.end()) throw InternDecodingError("Missing \"payload\"");
        messages.emplace_back(std::move(messageID), GmailMessagePart::fromJson(*payload));
    }
    // Checked after decoding, so a malformed answer about another thread is reported as a decoding
    // error.
    if (answered != id) throw InternError::transport();

    InternMailThread thread;
    thread.id = id;
    thread.truncated = messages.size() > keptMessages;
    // Keeps the newest end of the list as received: with 11 messages `first` is 3 and indexes 3 to
    // 10 remain. The condition stops the unsigned subtraction from wrapping when there are fewer
    // than eight.
    const std::size_t first = messages.size() > keptMessages ? messages.size() - keptMessages : 0;
    for (std::size_t i = first; i < messages.size(); ++i) {
        const auto& [messageID, payload] = messages[i];
        std::string text = payload.plainText();
        if (text.empty()) text = payload.htmlText();
        // Counting graphemes keeps the cut from splitting a visible character. Cutting the sender
        // or subject below does not set `truncated`.
        if (UnicodeText::graphemeCount(text) > maxText) {
            thread.truncated = true;
            text = UnicodeText::prefixGraphemes(text, maxText);
        }
        thread.messages.push_back(
            InternMailMessage{messageID, UnicodeText::prefixGraphemes(payload.header("From"), maxQuery),
                              UnicodeText::prefixGraphemes(payload.header("Subject"), maxQuery), std::move(text)});
    }
    return thread;
}

void GmailReadOnly::search(std::string query, InternDone<std::vector<InternMailHit>> done) {
    // UTF-8 validity is tested first so that trimming and counting work on well-formed text.
    // Trimming serves only the emptiness test; the query is sent as given.
    if (!UnicodeText::isValidUTF8(query) || UnicodeText::trimmed(query).empty() ||
        UnicodeText::graphemeCount(query) > maxQuery)
        return done(std::nullopt, std::make_exception_ptr(InternError::invalid("Mail query")));
    get("messages", {{"q", query}, {"maxResults", "10"}},
        [done = std::move(done)](std::optional<std::string> body, std::exception_ptr failure) {
            if (failure || !body) return done(std::nullopt, failure);
            try {
                done(hitsFromAnswer(*body), nullptr);
            } catch (...) {
                done(std::nullopt, std::current_exception());
            }
        });
}

void GmailReadOnly::readThread(std::string id, InternDone<InternMailThread> done) {
    if (!validID(id)) return done(std::nullopt, std::make_exception_ptr(InternError::invalid("Mail thread ID")));
    get("threads/" + id, {{"format", "full"}},
        [self = shared_from_this(), id, done = std::move(done)](std::optional<std::string> body,
                                                                std::exception_ptr failure) mutable {
            if (failure || !body) return done(std::nullopt, failure);
            // Does the decoding where it is called and returns a second callable that only
            // delivers. Exceptions are caught inside and carried along as `error`, so none escapes
            // on the worker queue.
            const auto reduce = [id, body = std::move(*body), done]() {
                std::optional<InternMailThread> thread;
                std::exception_ptr error;
                try {
                    thread = threadFromAnswer(body, id);
                } catch (...) {
                    error = std::current_exception();
                }
                return [done, thread = std::move(thread), error]() mutable { done(std::move(thread), error); };
            };
            // Both are needed for the detour, since without toMain_ the result could not come
            // back; otherwise decoding and delivery happen right here.
            if (!self->worker_ || !self->toMain_) return reduce()();
            self->worker_->async([reduce, toMain = self->toMain_] { toMain(reduce()); });
        });
}

} // namespace quillabode
