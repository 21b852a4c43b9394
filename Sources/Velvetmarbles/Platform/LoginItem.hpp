#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillabode {

/// Whether the application starts when the user logs in. An autostart entry takes effect as written:
/// there is no approval step to wait for.
enum class LoginItemStatus { notRegistered, enabled, notFound };
std::string_view toString(LoginItemStatus status);
std::optional<LoginItemStatus> loginItemStatusFromString(std::string_view raw);

/// The application's own launch-at-login entry.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual LoginItemStatus status() const = 0;
    /// Starts the application at login from now on; the failure's description, or none.
    virtual std::optional<std::string> registerItem() = 0;
    /// No longer starts it at login; the failure's description, or none.
    virtual std::optional<std::string> unregisterItem() = 0;
};

} // namespace quillabode
