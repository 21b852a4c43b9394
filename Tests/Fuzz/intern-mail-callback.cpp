// The loopback listener's requests and the sign-in's callback URLs: an accepted request resolves to the
// callback path on the listener's own address and port, and an accepted callback brings one short code.
#include "Intern/GmailLoopbackReceiver.hpp"
#include "Intern/GmailOAuth.hpp"
#include "Intern/InternError.hpp"
#include "Intern/InternURL.hpp"
#include "Remote/WebAddress.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillabode;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string redirect = "http://127.0.0.1:50123/oauth/callback";
    const auto judged = GmailLoopbackRequest::judge(text, redirect);
    if (judged.callback) {
        const auto address = WebAddress::parse(*judged.callback);
        if (!address || address->host != "127.0.0.1" || address->port != 50123 || address->path != "/oauth/callback" ||
            !judged.answer.starts_with("HTTP/1.1 200 OK\r\n"))
            std::abort();
        try {
            const auto code = GmailOAuth::callbackCode(*judged.callback, redirect, std::string(32, 's'));
            if (code.empty()) std::abort();
        } catch (const InternError&) {
        }
    } else if (!judged.answer.starts_with("HTTP/1.1 404 Not Found\r\n")) {
        std::abort();
    }
    try {
        const auto code = GmailOAuth::callbackCode(text, redirect, "state");
        if (code.empty() || code.size() > 4 * GmailOAuth::maxCodeLength) std::abort();
    } catch (const InternError&) {
    }
    (void)GmailLoopbackRequest::resolve(text, redirect);
    (void)InternURL::queryItems(text);
    return 0;
}
