/*
 * Fetches a document, then its signature, and hands the pair on only after RemoteConfig::verify
 * accepts it. The second request starts from the first one's callback, so a document that cannot
 * be used costs no signature request. Each failing step reports one line that begins with the part
 * concerned, and ends the chain.
 */
#include "Remote/ControlClient.hpp"

#include "Foundation/Base64.hpp"
#include "Foundation/UnicodeText.hpp"
#include "Remote/ControlError.hpp"
#include "Remote/RemoteConfig.hpp"

#include <memory>

namespace quillabode {

namespace {

/// Why a response cannot be used, or empty when it can.
std::string judge(const ControlResponse& response, std::size_t cap, const char* what) {
    // Tested first because a failed request has no meaningful status; the status check would
    // otherwise report 0 and hide the transport's words.
    if (response.failed) return std::string(what) + ": " + (response.failure.empty() ? "no answer" : response.failure);
    if (response.status != 200)
        return std::string(what) + ": " + describe(ControlError::invalidResponse) + " (status " +
               std::to_string(response.status) + ")";
    // The size is compared here too, so the cap holds even when the transport leaves tooLarge
    // unset.
    if (response.tooLarge || response.body.size() > cap)
        return std::string(what) + ": " + describe(ControlError::invalidResponse) + " (body over " +
               std::to_string(cap) + " bytes)";
    return {};
}

} // namespace

std::optional<std::string> ControlClient::decodeSignature(const std::string& body) {
    if (!UnicodeText::isValidUTF8(body)) return std::nullopt;
    return Base64::decode(UnicodeText::trimmed(body));
}

void ControlClient::fetchConfig(const std::string& url, Date now, std::function<void(Outcome)> completion) const {
    // Shared because both nested callbacks need it and std::function may copy them. Each path
    // calls it once and then returns or ends.
    auto done = std::make_shared<std::function<void(Outcome)>>(std::move(completion));
    // Copies of the members let the callbacks work without `this`, so the client may be destroyed
    // while a request is under way.
    const Send send = send_;
    const std::string key = configKey_;
    const double timeout = timeout_;
    send(ControlRequest{url, timeout, maxDocumentBytes},
         [send, key, url, now, timeout, done](ControlResponse document) {
             if (auto failure = judge(document, maxDocumentBytes, "document"); !failure.empty()) {
                 (*done)(Outcome{std::nullopt, std::move(failure)});
                 return;
             }
             // The text is simply extended, so a query keeps its place before ".sig".
             send(ControlRequest{url + ".sig", timeout, maxSignatureBytes},
                  [key, now, done, payload = std::move(document.body)](ControlResponse signature) mutable {
                      if (auto failure = judge(signature, maxSignatureBytes, "signature"); !failure.empty()) {
                          (*done)(Outcome{std::nullopt, std::move(failure)});
                          return;
                      }
                      // None for text that is not UTF-8 as well as for bad Base64; both end in the
                      // same failure message.
                      auto bytes = decodeSignature(signature.body);
                      if (!bytes) {
                          (*done)(Outcome{std::nullopt, std::string("signature: ") +
                                                            describe(ControlError::invalidResponse) + " (not Base64)"});
                          return;
                      }
                      // The received bytes move into the cache before the check, so what is
                      // verified is exactly what the completion gets. The time is the `now` passed
                      // to fetchConfig, not that of the answer.
                      RemoteConfigCache cache{SignedDocument{std::move(payload), std::move(*bytes)}, now};
                      try {
                          (void)RemoteConfig::verify(cache.document, key);
                      } catch (const ControlFailure& failure) {
                          (*done)(Outcome{std::nullopt, std::string("document: ") + failure.what()});
                          return;
                      }
                      (*done)(Outcome{std::move(cache), {}});
                  });
         });
}

} // namespace quillabode
