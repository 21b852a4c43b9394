#pragma once

#include "Platform/HttpClient.hpp"

#include <QObject>

#include <filesystem>
#include <optional>

namespace quillabode {

/// HttpClient through the network helper (quillabode-http): each request is sent by a short-lived process of its
/// own, so the network and TLS libraries are loaded there rather than in the long-running application. The
/// request goes to the helper on its input, never on its command line, where other users could read it.
/// Requests still running when the client is destroyed are stopped without a completion.
class HelperHttpClient final : public QObject, public HttpClient {
    Q_OBJECT
public:
    explicit HelperHttpClient(std::filesystem::path helper, QObject* parent = nullptr);
    ~HelperHttpClient() override;
    void send(HttpRequest request, Completion completion) override;

    static constexpr const char* helperName = "quillabode-http";
    /// Seconds past the request's whole deadline after which a helper still running is stopped as timed out:
    /// the helper keeps the deadline itself, so this only ends one that hangs.
    static constexpr double stopGrace = 5;
    /// The helper beside the program (a build folder), else in ../libexec/quillabode (an installation);
    /// nullopt when neither exists.
    static std::optional<std::filesystem::path> standardHelper(const std::filesystem::path& program);

private:
    std::filesystem::path helper_;
};

} // namespace quillabode
