// The network helper's exchange documents: any text is refused or read, and what is read writes back to a
// document that reads the same.
#include "Foundation/HttpExchange.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quillabode;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto request = HttpExchange::decodeRequest(text)) {
        const auto again = HttpExchange::decodeRequest(HttpExchange::encode(*request));
        if (!again || again->method != request->method || again->url != request->url ||
            again->headers != request->headers || again->body != request->body ||
            again->maxBodyBytes != request->maxBodyBytes || again->followRedirects != request->followRedirects)
            std::abort();
    }
    if (const auto response = HttpExchange::decodeResponse(text)) {
        const auto again = HttpExchange::decodeResponse(HttpExchange::encode(*response));
        if (!again || again->status != response->status || again->body != response->body ||
            again->failure != response->failure || again->errorDescription != response->errorDescription ||
            again->tooLarge != response->tooLarge)
            std::abort();
    }
    return 0;
}
