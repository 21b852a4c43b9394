#pragma once

#include "Intern/InternHTTPTransport.hpp"
#include "Platform/HttpClient.hpp"

#include <memory>

namespace quillabode {

/// The mail feature's requests over the application's HTTP client: a fresh connection state per request
/// (no cookies, cache or stored credentials), redirects returned as they are, TLS verified, and the body
/// read no further than one byte past 4,000,000 bytes.
class InternHttpClientTransport final : public InternHTTPTransport {
public:
    explicit InternHttpClientTransport(std::shared_ptr<HttpClient> client);
    void send(InternHTTPRequest request, InternDone<InternHTTPResponse> done) override;

private:
    std::shared_ptr<HttpClient> client_;
};

} // namespace quillabode
