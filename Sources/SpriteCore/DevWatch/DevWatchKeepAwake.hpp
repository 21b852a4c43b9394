#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillabode {

enum class DevWatchAwakeAssertion { system, display };
inline constexpr std::array<DevWatchAwakeAssertion, 2> allDevWatchAwakeAssertions{DevWatchAwakeAssertion::system,
                                                                                  DevWatchAwakeAssertion::display};

/// The platform's sleep inhibitors. `create` answers none when the platform refused or has none.
class DevWatchAwakeAssertionAPI {
public:
    virtual ~DevWatchAwakeAssertionAPI() = default;
    virtual std::optional<std::uint32_t> create(DevWatchAwakeAssertion assertion) = 0;
    virtual void release(std::uint32_t id) = 0;
    /// What the last refused `create` lacked, in a few words for the switch's note ("Needs logind, which
    /// is not running"); none when it cannot tell.
    virtual std::optional<std::string> refusal() const { return std::nullopt; }
};

/// The keep-awake switch: both assertions are held together while the user asked for it and the
/// watch is active, and let go together; it never stays half on. Main thread only.
class DevWatchKeepAwake {
public:
    DevWatchKeepAwake(std::shared_ptr<DevWatchAwakeAssertionAPI> api, bool savedOn, std::function<void(bool)> persist);
    ~DevWatchKeepAwake();
    DevWatchKeepAwake(const DevWatchKeepAwake&) = delete;
    DevWatchKeepAwake& operator=(const DevWatchKeepAwake&) = delete;

    bool requested() const { return requested_; }
    bool isOn() const { return isOn_; }
    bool isActive() const { return isActive_; }
    /// Why the last attempt to hold the assertions failed, until one succeeds; none before any failure.
    const std::optional<std::string>& refusal() const { return refusal_; }
    /// Said when the platform refused without telling why.
    static constexpr const char* refusedText = "This system refused";

    /// False when keep-awake was asked and the platform refused it.
    bool setOn(bool on);
    /// False when a saved request could not be held now (it is then reset to off, as `setOn` does).
    bool activate();
    void deactivate();

private:
    void releaseAll();

    std::shared_ptr<DevWatchAwakeAssertionAPI> api_;
    std::function<void(bool)> persist_;
    std::vector<std::uint32_t> assertions_;
    std::optional<std::string> refusal_;
    bool requested_;
    bool isOn_ = false;
    bool isActive_ = false;
};

} // namespace quillabode
