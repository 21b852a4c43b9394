/*
 * Copies a mail request into the HTTP client's form and turns the client's answer into either a
 * response or an exception for the caller. The lambda holds only the caller's callback, not this
 * object, so an answer can still be delivered after the transport is gone.
 */
#include "Mail/InternHttpClientTransport.hpp"

#include "Intern/InternError.hpp"

namespace quillabode {

InternHttpClientTransport::InternHttpClientTransport(std::shared_ptr<HttpClient> client) : client_(std::move(client)) {}

void InternHttpClientTransport::send(InternHTTPRequest request, InternDone<InternHTTPResponse> done) {
    HttpRequest http;
    http.method = std::move(request.method);
    http.url = std::move(request.url);
    http.headers = std::move(request.headers);
    http.body = std::move(request.body);
    http.timeout = request.timeout;
    http.followRedirects = false;
    http.maxBodyBytes = maxBodyBytes;
    client_->send(std::move(http), [done = std::move(done)](HttpResponse response) {
        if (response.tooLarge || response.body.size() > maxBodyBytes)
            return done(std::nullopt, std::make_exception_ptr(InternError::transport()));
        // Only a missing answer counts as failure here: a status such as 302, 404 or 500 passes
        // through as a response for the caller to judge.
        if (response.failure != HttpResponse::Failure::none || response.status <= 0) {
            const bool timedOut = response.failure == HttpResponse::Failure::timedOut;
            const std::string description =
                response.errorDescription.empty() ? std::string("No HTTP answer") : response.errorDescription;
            return done(std::nullopt, std::make_exception_ptr(InternTransportFailure(description, timedOut)));
        }
        done(InternHTTPResponse{response.status, std::move(response.body)}, nullptr);
    });
}

} // namespace quillabode
