/*
 * Runs an OAuth authorization-code sign-in with PKCE over a loopback redirect, and renews the
 * access token when it nears expiry. A sign-in passes from signIn to continueSignIn, through the
 * receiver's callback into exchange, and ends in finishSignIn; accessToken goes to exchange
 * directly with a refresh grant. Both routes save the tokens only if generation_ still has the
 * value it had at their start, and disconnect changes that value. The pending callbacks hold the
 * object through shared_from_this, so a shared_ptr must own it.
 */
#include "Intern/GmailOAuth.hpp"

#include "Foundation/Json.hpp"
#include "Foundation/UnicodeText.hpp"
#include "Intern/InternError.hpp"
#include "Intern/InternMailRecords.hpp"
#include "Intern/InternURL.hpp"
#include "Remote/WebAddress.hpp"

#include <cmath>
#include <set>

namespace quillabode {

namespace {

/// A failure for a completion that brought neither a value nor an error.
std::exception_ptr orTransport(std::exception_ptr failure) {
    // Null means success to finishSignIn, so an empty completion must be turned into a real error
    // before it gets there.
    return failure ? failure : std::make_exception_ptr(InternError::transport());
}

} // namespace

// The state of one sign-in, shared by the callbacks of its steps and alive for as long as one of
// them is held.
struct GmailOAuth::Attempt {
    std::shared_ptr<GmailLoopbackReceiver> receiver;
    OpenAuthorization openAuthorization;
    InternFinished done;
    std::stop_token cancel;
    // The value of generation_ when the attempt began, compared again before its tokens are saved.
    std::int64_t generation = 0;
    // Known once the receiver has started. The same text goes into the authorization URL, the
    // callback check and the token form, because OAuth requires the redirect to match in both
    // requests.
    std::string redirect;
    // Empty until the redirect has passed its check, since constructing the value draws the random
    // texts at once. The callback steps may dereference it because they run after that point.
    std::optional<GmailPKCE> pkce;
    // Set once, by finishSignIn. Callbacks that arrive later return on it, so done is not called a
    // second time.
    bool finished = false;
};

GmailOAuth::GmailOAuth(std::string clientID, std::optional<std::string> clientSecret,
                       std::shared_ptr<GmailTokenVault> vault, std::shared_ptr<InternHTTPTransport> transport,
                       std::function<Date()> now, GmailEndpoints endpoints)
    : clientID_(std::move(clientID)), clientSecret_(std::move(clientSecret)), vault_(std::move(vault)),
      transport_(std::move(transport)), now_(std::move(now)), endpoints_(std::move(endpoints)) {}

void GmailOAuth::configured() const {
    // An ID that still contains this marker counts as not configured, just like an empty one.
    if (clientID_.empty() || clientID_.find("REPLACE_WITH") != std::string::npos)
        throw InternError::configurationRequired();
}

void GmailOAuth::validateRedirect(const std::string& redirect) {
    const auto address = WebAddress::parse(redirect);
    const bool loopback = address && address->scheme == "http" && address->host == "127.0.0.1" && address->port &&
                          *address->port >= 1 && address->path == "/oauth/callback" && !address->query &&
                          !address->fragment && !address->hasUser;
    if (!loopback) throw InternError::invalid("Loopback redirect");
}

bool GmailOAuth::validScope(const GmailTokens& tokens) {
    // The set folds repeated scopes, and empty pieces from extra spaces are skipped. Comparing
    // whole sets then refuses an additional scope as well as a missing one.
    std::set<std::string> pieces;
    std::size_t start = 0;
    // start may equal the size: after a trailing space, as in "a ", the last round takes an empty
    // piece at index 2, finds no further space and stops.
    while (start <= tokens.scope.size()) {
        const auto end = tokens.scope.find(' ', start);
        const auto piece = tokens.scope.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!piece.empty()) pieces.insert(piece);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return pieces == std::set<std::string>{GmailConfiguration::scope} && !tokens.accessToken.empty() &&
           !tokens.refreshToken.empty();
}

bool GmailOAuth::connected() const {
    try {
        const auto tokens = vault_->load();
        return tokens && validScope(*tokens);
    } catch (...) {
        return false;
    }
}

void GmailOAuth::disconnect() {
    // Raised before the vault is cleared, so answers still in flight are outdated even if clearing
    // throws.
    ++generation_;
    vault_->clear();
}

std::string GmailOAuth::authorizationURL(const std::string& redirect, const GmailPKCE& pkce) const {
    configured();
    validateRedirect(redirect);
    // Offline access asks Google for a refresh token, and the consent prompt makes it issue one
    // again to a user who agreed before. Without one, tokensFromAnswer would refuse a first
    // exchange.
    const std::map<std::string, std::string> parameters{
        {"client_id", clientID_},
        {"redirect_uri", redirect},
        {"response_type", "code"},
        {"scope", GmailConfiguration::scope},
        {"code_challenge", pkce.challenge()},
        {"code_challenge_method", "S256"},
        {"state", pkce.state},
        {"access_type", "offline"},
        {"prompt", "consent"},
    };
    return endpoints_.authorization + "?" + InternURL::query({parameters.begin(), parameters.end()});
}

std::string GmailOAuth::callbackCode(const std::string& callback, const std::string& redirect,
                                     const std::string& state) {
    const auto refused = [] { return InternError::signInRequired(); };
    const auto got = WebAddress::parse(callback);
    const auto own = WebAddress::parse(redirect);
    if (!got || !own) throw refused();
    // The callback must match the redirect up to its path; the query is the part that may differ.
    if (got->scheme != own->scheme || got->host != own->host || got->port != own->port || got->path != own->path)
        throw refused();
    if (got->hasUser || got->fragment || !got->query || got->query->empty()) throw refused();
    const auto items = InternURL::queryItems(*got->query);
    if (!items || items->empty()) throw refused();
    // Points into items, which therefore has to stay unchanged until the code is returned.
    const std::string* code = nullptr;
    int states = 0;
    int codes = 0;
    for (const auto& item : *items) {
        // An error item refuses the callback even when a code comes with it.
        if (item.name == "error") throw refused();
        if (item.name == "state") {
            ++states;
            if (item.value != state) throw refused();
        }
        if (item.name == "code") {
            ++codes;
            if (item.value) code = &*item.value;
        }
    }
    // The counts refuse missing and repeated items: code=a&code=b gives codes == 2 and fails.
    // UTF-8 validity is tested before the graphemes are counted, and the length limit is in
    // graphemes, not bytes.
    if (states != 1 || codes != 1 || !code || code->empty() || !UnicodeText::isValidUTF8(*code) ||
        UnicodeText::graphemeCount(*code) > maxCodeLength)
        throw refused();
    return *code;
}

std::string GmailOAuth::formBody(const std::map<std::string, std::string>& form) {
    std::string body;
    // Names are written unescaped, so callers must use names that need no encoding. For example,
    // code "a/b" and grant_type "x" give code=a%2Fb&grant_type=x.
    for (const auto& [name, value] : form) {
        if (!body.empty()) body += '&';
        body += name;
        body += '=';
        body += InternURL::percentEncoded(value);
    }
    return body;
}

// A refresh passes the stored set as previous, which fills in a refresh token or scope the answer
// leaves out. A sign-in passes none, so its answer must carry its own refresh token.
GmailTokens GmailOAuth::tokensFromAnswer(const std::string& body, Date now,
                                         const std::optional<GmailTokens>& previous) {
    const auto json = parseJson(body);
    if (!json) throw InternDecodingError("The token answer is not JSON");
    if (!json->is_object()) throw InternError::signInRequired();
    // Gives null for an absent key; the pointers lead into json and are valid while it lives.
    const auto find = [&](const char* key) -> const Json* {
        const auto found = json->find(key);
        return found == json->end() ? nullptr : &*found;
    };
    GmailTokens tokens;

    const Json* access = find("access_token");
    if (!access || !access->is_string() || access->get_ref<const std::string&>().empty())
        throw InternError::signInRequired();
    tokens.accessToken = access->get<std::string>();

    // A value that is not a string counts as absent and falls back to previous. An empty string
    // does not fall back and is refused below.
    const Json* refresh = find("refresh_token");
    if (refresh && refresh->is_string())
        tokens.refreshToken = refresh->get<std::string>();
    else if (previous)
        tokens.refreshToken = previous->refreshToken;
    else
        throw InternError::signInRequired();
    if (tokens.refreshToken.empty()) throw InternError::signInRequired();

    const Json* expires = find("expires_in");
    if (!expires || !expires->is_number()) throw InternError::signInRequired();
    const double seconds = expires->get<double>();
    if (!std::isfinite(seconds) || seconds <= 0) throw InternError::signInRequired();
    tokens.expiresAt = now + seconds;
    // A finite lifetime does not by itself guarantee a finite date, so the sum is checked too.
    if (!tokens.expiresAt.isFinite()) throw InternError::signInRequired();

    const Json* type = find("token_type");
    // Compared in lower case, so "Bearer" and "bearer" both pass.
    if (!type || !type->is_string() || UnicodeText::lowercased(type->get<std::string>()) != "bearer")
        throw InternError::signInRequired();

    const Json* scope = find("scope");
    if (scope && scope->is_string())
        tokens.scope = scope->get<std::string>();
    else if (previous)
        tokens.scope = previous->scope;

    // Runs on the merged set, so a scope taken over from previous meets the same rule as one from
    // the answer.
    if (!validScope(tokens)) throw InternError::signInRequired();
    return tokens;
}

void GmailOAuth::exchange(std::map<std::string, std::string> form, std::optional<GmailTokens> previous,
                          InternDone<GmailTokens> done) {
    form["client_id"] = clientID_;
    // Sent only when there is one; a client without a secret relies on the PKCE verifier.
    if (clientSecret_) form["client_secret"] = *clientSecret_;
    InternHTTPRequest request;
    request.method = "POST";
    request.url = endpoints_.token;
    request.timeout = requestTimeout;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = formBody(form);
    transport_->send(std::move(request),
                     [self = shared_from_this(), previous = std::move(previous),
                      done = std::move(done)](std::optional<InternHTTPResponse> response, std::exception_ptr failure) {
                         if (failure || !response) return done(std::nullopt, orTransport(failure));
                         try {
                             // Any other status, server errors included, is reported as sign-in
                             // required, while a failed transfer keeps its own error above.
                             if (!response || response->status != 200) throw InternError::signInRequired();
                             done(tokensFromAnswer(response->data, self->now_(), previous), nullptr);
                         } catch (...) {
                             done(std::nullopt, std::current_exception());
                         }
                     });
}

void GmailOAuth::signIn(std::shared_ptr<GmailLoopbackReceiver> receiver, OpenAuthorization openAuthorization,
                        InternFinished done, std::stop_token cancel) {
    try {
        // This check and the next come before signingIn_ is set, so their early returns have
        // nothing to undo and leave a running attempt untouched.
        configured();
    } catch (...) {
        return done(std::current_exception());
    }
    if (signingIn_) return done(std::make_exception_ptr(InternError::invalid("Sign-in already in progress")));
    signingIn_ = true;
    auto attempt = std::make_shared<Attempt>();
    attempt->receiver = std::move(receiver);
    attempt->openAuthorization = std::move(openAuthorization);
    attempt->done = std::move(done);
    attempt->cancel = std::move(cancel);
    attempt->generation = generation_;
    attempt->receiver->start(
        [self = shared_from_this(), attempt](std::optional<std::string> redirect, std::exception_ptr failure) {
            if (attempt->finished) return;
            if (failure || !redirect) return self->finishSignIn(attempt, orTransport(failure));
            attempt->redirect = *redirect;
            self->continueSignIn(attempt);
        });
}

void GmailOAuth::continueSignIn(const std::shared_ptr<Attempt>& attempt) {
    std::string url;
    try {
        validateRedirect(attempt->redirect);
        // Replaces nothing from earlier attempts: each one gets its own verifier and state.
        attempt->pkce.emplace();
        url = authorizationURL(attempt->redirect, *attempt->pkce);
    } catch (...) {
        return finishSignIn(attempt, std::current_exception());
    }
    const auto self = shared_from_this();
    attempt->openAuthorization(url, [self, attempt](std::exception_ptr opened) {
        if (attempt->finished) return;
        if (opened) return self->finishSignIn(attempt, opened);
        // Cancellation is looked at here, between presenting the URL and waiting for the callback.
        if (attempt->cancel.stop_requested())
            return self->finishSignIn(attempt, std::make_exception_ptr(InternCancellation()));
        attempt->receiver->receive([self, attempt](std::optional<std::string> callback, std::exception_ptr failure) {
            if (attempt->finished) return;
            if (failure || !callback) return self->finishSignIn(attempt, orTransport(failure));
            std::string code;
            try {
                code = callbackCode(*callback, attempt->redirect, attempt->pkce->state);
            } catch (...) {
                return self->finishSignIn(attempt, std::current_exception());
            }
            // The verifier lets the provider recompute the challenge it received in the
            // authorization URL, tying the code to this attempt.
            std::map<std::string, std::string> form{{"grant_type", "authorization_code"},
                                                    {"code", code},
                                                    {"redirect_uri", attempt->redirect},
                                                    {"code_verifier", attempt->pkce->verifier}};
            self->exchange(std::move(form), std::nullopt,
                           [self, attempt](std::optional<GmailTokens> tokens, std::exception_ptr exchanged) {
                               if (attempt->finished) return;
                               if (exchanged || !tokens) return self->finishSignIn(attempt, orTransport(exchanged));
                               // If the attempt began at generation 3 and disconnect has since
                               // made it 4, the tokens are dropped instead of refilling the
                               // emptied vault.
                               if (self->generation_ != attempt->generation)
                                   return self->finishSignIn(attempt, std::make_exception_ptr(InternCancellation()));
                               try {
                                   self->vault_->save(*tokens);
                               } catch (...) {
                                   return self->finishSignIn(attempt, std::current_exception());
                               }
                               self->finishSignIn(attempt, nullptr);
                           });
        });
    });
}

void GmailOAuth::finishSignIn(const std::shared_ptr<Attempt>& attempt, std::exception_ptr failure) {
    if (attempt->finished) return;
    // Both flags change before stop and done run, so a callback set off by stop returns early, and
    // done may begin another sign-in.
    attempt->finished = true;
    signingIn_ = false;
    attempt->receiver->stop();
    attempt->done(failure);
}

void GmailOAuth::accessToken(InternDone<std::string> done) {
    std::optional<GmailTokens> tokens;
    try {
        tokens = vault_->load();
        if (!tokens || !validScope(*tokens)) throw InternError::signInRequired();
        // The comparison is strict: with 61 seconds left the stored token is returned, with
        // exactly 60 it is refreshed.
        if (tokens->expiresAt > now_() + refreshMargin) return done(tokens->accessToken, nullptr);
        // Needed only for a refresh, so a token that is still current is handed out without a
        // client ID.
        configured();
    } catch (...) {
        return done(std::nullopt, std::current_exception());
    }
    const auto generation = generation_;
    std::map<std::string, std::string> form{{"grant_type", "refresh_token"}, {"refresh_token", tokens->refreshToken}};
    exchange(std::move(form), tokens,
             [self = shared_from_this(), generation, done = std::move(done)](std::optional<GmailTokens> fresh,
                                                                             std::exception_ptr failure) {
                 if (failure || !fresh) return done(std::nullopt, orTransport(failure));
                 if (self->generation_ != generation)
                     return done(std::nullopt, std::make_exception_ptr(InternCancellation()));
                 try {
                     // Saved before it is handed out, so a failing vault yields the error and not
                     // the token.
                     self->vault_->save(*fresh);
                 } catch (...) {
                     return done(std::nullopt, std::current_exception());
                 }
                 done(fresh->accessToken, nullptr);
             });
}

} // namespace quillabode
