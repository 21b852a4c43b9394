#pragma once

#include "Foundation/MainThread.hpp"
#include "Intern/GmailOAuth.hpp"
#include "Intern/InternHTTPTransport.hpp"
#include "Intern/InternMailRecords.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

class SerialQueue;

/// The assistant's two mail requests.
class MailService {
public:
    virtual ~MailService() = default;
    virtual void search(std::string query, InternDone<std::vector<InternMailHit>> done) = 0;
    virtual void readThread(std::string id, InternDone<InternMailThread> done) = 0;
};

/// A read-only view of the user's mailbox: a search of at most ten hits and the reading of one thread as
/// plain text within fixed limits. Never writes to the mailbox. Main thread only; make it with
/// std::make_shared.
class GmailReadOnly final : public MailService, public std::enable_shared_from_this<GmailReadOnly> {
public:
    static constexpr const char* defaultAPIBase = "https://gmail.googleapis.com/gmail/v1/users/me/";
    static constexpr std::size_t maxQuery = 500;
    static constexpr std::size_t maxHits = 10;
    static constexpr std::size_t maxThreadID = 128;
    static constexpr std::size_t keptMessages = 8;
    static constexpr std::size_t maxText = 5000;
    static constexpr double requestTimeout = 30;

    /// Threads are reduced to text on `worker` when given (mail HTML is outside input of any size) and
    /// the result comes back through `toMain`; without a worker, in place.
    GmailReadOnly(std::shared_ptr<GmailOAuth> oauth, std::shared_ptr<InternHTTPTransport> transport,
                  std::string apiBase = defaultAPIBase, std::shared_ptr<SerialQueue> worker = nullptr,
                  MainThread::Poster toMain = {});

    void search(std::string query, InternDone<std::vector<InternMailHit>> done) override;
    void readThread(std::string id, InternDone<InternMailThread> done) override;

    /// Non-empty, at most 128 characters, ASCII letters, digits, "_" and "-" only.
    static bool validID(std::string_view id);

    /// A search answer's hits (at most ten, empty snippets); throws InternDecodingError.
    static std::vector<InternMailHit> hitsFromAnswer(const std::string& body);
    /// A thread answer reduced to what the client hands out; throws InternDecodingError, or InternError
    /// transport when the answer is about another thread.
    static InternMailThread threadFromAnswer(const std::string& body, const std::string& id);

private:
    void get(const std::string& path, const std::vector<std::pair<std::string, std::string>>& query,
             InternDone<std::string> done);

    std::shared_ptr<GmailOAuth> oauth_;
    std::shared_ptr<InternHTTPTransport> transport_;
    std::string apiBase_;
    std::shared_ptr<SerialQueue> worker_;
    MainThread::Poster toMain_;
};

} // namespace quillabode
