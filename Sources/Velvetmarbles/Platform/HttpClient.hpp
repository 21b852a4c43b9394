#pragma once

#include "Foundation/HttpMessages.hpp"

#include <functional>

namespace quillabode {

/// Sends HTTP requests. The completion runs once, on the main thread, for every request that the client
/// still exists to finish.
class HttpClient {
public:
    using Completion = std::function<void(HttpResponse)>;

    virtual ~HttpClient() = default;
    virtual void send(HttpRequest request, Completion completion) = 0;
};

} // namespace quillabode
