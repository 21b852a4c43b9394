/*
 * Each operation makes one blocking libsecret call with the same schema and the same service and
 * account pair, so load finds and clear removes what save stored. An error from that call goes
 * through describe to failed, which records the reason in lastFailure_ and throws; a call that
 * worked empties lastFailure_ again.
 */
#include "Mail/GmailKeychainVault.hpp"

#include "Intern/InternError.hpp"

#include <libsecret/secret.h>

namespace quillabode {

namespace {

const SecretSchema* schema() {
    // Built once and kept for the process. libsecret stops at the first attribute without a name,
    // which the zeroed struct supplies after these two.
    static const SecretSchema value = [] {
        SecretSchema made{};
        made.name = "org.quillabode.MailTokens";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &value;
}

// Takes over the error and frees it, so the message is copied first; callers must not touch the
// error afterwards.
std::string describe(GError* error) {
    std::string text = error && error->message ? error->message : "unknown failure";
    if (error) g_error_free(error);
    return text;
}

} // namespace

GmailKeychainVault::GmailKeychainVault(std::string service, std::string account)
    : service_(std::move(service)), account_(std::move(account)) {}

void GmailKeychainVault::failed(const char* operation, const std::string& reason) {
    lastFailure_ = std::string("The desktop keyring (Secret Service) is not available on this system: ") + operation +
                   " failed: " + reason;
    throw InternError::signInRequired();
}

std::optional<GmailTokens> GmailKeychainVault::load() {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", service_.c_str(), "account",
                                                account_.c_str(), nullptr);
    if (error) failed("reading the mail sign-in", describe(error));
    lastFailure_.clear();
    // No secret and no error means nothing is stored, which is an empty result and not a failure.
    if (!secret) return std::nullopt;
    const std::string text(secret);
    secret_password_free(secret);
    return GmailTokens::decode(text);
}

void GmailKeychainVault::save(const GmailTokens& tokens) {
    const std::string text = tokens.encode();
    GError* error = nullptr;
    const gboolean stored =
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Quillabode mail sign-in", text.c_str(),
                                   nullptr, &error, "service", service_.c_str(), "account", account_.c_str(), nullptr);
    if (error || !stored) failed("storing the mail sign-in", error ? describe(error) : "the keyring refused");
    lastFailure_.clear();
}

void GmailKeychainVault::clear() {
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "service", service_.c_str(), "account", account_.c_str(),
                               nullptr);
    // The call's result is ignored: false without an error only means no item matched, so clearing
    // twice works.
    if (error) failed("removing the mail sign-in", describe(error));
    lastFailure_.clear();
}

} // namespace quillabode
