#pragma once

#include "Intern/GmailTokens.hpp"

#include <string>

namespace quillabode {

/// The token set in the desktop's keyring (the Secret Service, through libsecret), as one item of the
/// default collection found by its service and account. Keeps no copy in memory. When no keyring answers,
/// every operation fails with InternError signInRequired and `lastFailure` says why; the tokens are never
/// written anywhere else.
class GmailKeychainVault final : public GmailTokenVault {
public:
    GmailKeychainVault(std::string service, std::string account);

    std::optional<GmailTokens> load() override;
    void save(const GmailTokens& tokens) override;
    void clear() override;

    const std::string& service() const { return service_; }
    const std::string& account() const { return account_; }
    /// Why the last operation failed; empty after one that worked.
    const std::string& lastFailure() const { return lastFailure_; }

private:
    [[noreturn]] void failed(const char* operation, const std::string& reason);

    const std::string service_;
    const std::string account_;
    std::string lastFailure_;
};

} // namespace quillabode
