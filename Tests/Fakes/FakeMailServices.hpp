#pragma once

// Test doubles of the mail feature's transport, token vault and loopback receiver. Nothing happens by
// itself: a test answers what was asked when it chooses.

#include "Intern/GmailLoopbackReceiver.hpp"
#include "Intern/GmailTokens.hpp"
#include "Intern/InternError.hpp"
#include "Intern/InternHTTPTransport.hpp"

#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillabode::testing {

/// Records every request; answers each when the test says so, or at once from a queue of prepared answers.
class RecordingMailTransport final : public InternHTTPTransport {
public:
    struct Sent {
        InternHTTPRequest request;
        InternDone<InternHTTPResponse> done;
    };

    void send(InternHTTPRequest request, InternDone<InternHTTPResponse> done) override {
        if (!prepared_.empty()) {
            auto answer = std::move(prepared_.front());
            prepared_.pop_front();
            sent.push_back({request, nullptr});
            if (answer.failure) return done(std::nullopt, answer.failure);
            return done(answer.response, nullptr);
        }
        sent.push_back({std::move(request), std::move(done)});
    }

    /// The next send is answered at once with this status and body.
    void prepare(std::int64_t status, std::string body) {
        prepared_.push_back({InternHTTPResponse{status, std::move(body)}, {}});
    }
    void prepareFailure(std::exception_ptr failure) { prepared_.push_back({{}, failure}); }

    /// Answers the oldest unanswered request.
    void answer(std::int64_t status, std::string body) {
        auto done = takeWaiting();
        done(InternHTTPResponse{status, std::move(body)}, nullptr);
    }
    void fail(std::exception_ptr failure) { takeWaiting()(std::nullopt, failure); }
    std::size_t waiting() const {
        std::size_t count = 0;
        for (const auto& entry : sent)
            count += entry.done ? 1 : 0;
        return count;
    }

    std::vector<Sent> sent;

private:
    InternDone<InternHTTPResponse> takeWaiting() {
        for (auto& entry : sent)
            if (entry.done) return std::exchange(entry.done, nullptr);
        throw std::logic_error("no request waits for an answer");
    }
    struct Prepared {
        InternHTTPResponse response;
        std::exception_ptr failure;
    };
    std::deque<Prepared> prepared_;
};

/// A vault in memory that can be told to fail.
class MemoryTokenVault final : public GmailTokenVault {
public:
    std::optional<GmailTokens> load() override {
        ++loads;
        if (failing) throw InternError::signInRequired();
        if (!stored) return std::nullopt;
        return GmailTokens::decode(*stored);
    }
    void save(const GmailTokens& tokens) override {
        if (failing) throw InternError::signInRequired();
        stored = tokens.encode();
        ++saves;
    }
    void clear() override {
        if (failing) throw InternError::signInRequired();
        stored.reset();
    }

    std::optional<std::string> stored;
    bool failing = false;
    int loads = 0;
    int saves = 0;
};

/// A receiver whose start and receive wait until the test answers them.
class ManualLoopbackReceiver final : public GmailLoopbackReceiver {
public:
    void start(InternDone<std::string> done) override {
        ++starts;
        startDone = std::move(done);
    }
    void receive(InternDone<std::string> done) override {
        ++receives;
        receiveDone = std::move(done);
    }
    void stop() override {
        ++stops;
        if (auto done = std::exchange(startDone, nullptr))
            done(std::nullopt, std::make_exception_ptr(InternError::timedOut()));
        if (auto done = std::exchange(receiveDone, nullptr))
            done(std::nullopt, std::make_exception_ptr(InternError::timedOut()));
    }

    void ready(const std::string& redirect) { std::exchange(startDone, nullptr)(redirect, nullptr); }
    void callback(const std::string& url) { std::exchange(receiveDone, nullptr)(url, nullptr); }

    InternDone<std::string> startDone;
    InternDone<std::string> receiveDone;
    int starts = 0;
    int receives = 0;
    int stops = 0;
};

} // namespace quillabode::testing
