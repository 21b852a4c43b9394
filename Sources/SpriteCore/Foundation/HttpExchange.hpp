#pragma once

#include "Foundation/HttpMessages.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quillabode {

/// An HTTP request and its response as one JSON document each: what the network helper, which sends a
/// request in a process of its own, reads on its input and writes on its output. Bodies travel in Base64,
/// since they are bytes rather than text.
namespace HttpExchange {

std::string encode(const HttpRequest& request);
std::string encode(const HttpResponse& response);

/// nullopt when the text is not a whole, well-formed document of that kind.
std::optional<HttpRequest> decodeRequest(std::string_view text);
std::optional<HttpResponse> decodeResponse(std::string_view text);

} // namespace HttpExchange

} // namespace quillabode
