#pragma once

#include "DevWatch/DevWatchKeepAwake.hpp"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusUnixFileDescriptor>
#include <QString>
#include <map>
#include <optional>
#include <string>

namespace quillabode {

/// Keep-awake on a Linux desktop: the system assertion is a logind "idle" inhibitor (a descriptor held
/// open), the display assertion an org.freedesktop.ScreenSaver inhibition (a cookie). Where neither
/// service answers, `create` answers none; nothing pretends to hold an assertion.
class DevWatchPowerAssertions final : public DevWatchAwakeAssertionAPI {
public:
    struct Buses {
        QDBusConnection system;
        QDBusConnection session;
        QString logindService = QStringLiteral("org.freedesktop.login1");
        QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
    };
    /// The name every assertion carries.
    static constexpr const char* reason = "Quillabode: Zozuz Keep awake";

    /// The real system and session buses.
    DevWatchPowerAssertions();
    explicit DevWatchPowerAssertions(Buses buses);
    ~DevWatchPowerAssertions() override;

    std::optional<std::uint32_t> create(DevWatchAwakeAssertion assertion) override;
    void release(std::uint32_t id) override;
    std::optional<std::string> refusal() const override { return refusal_; }

    /// The note for a refused call to `service` (logind or the screen saver) on a bus that is there.
    static std::string refusalFor(const QDBusError& error, bool logind);

private:
    struct Held {
        QDBusUnixFileDescriptor inhibitor;
        std::optional<std::uint32_t> cookie;
    };

    Buses buses_;
    std::map<std::uint32_t, Held> held_;
    std::uint32_t nextID_ = 0;
    std::optional<std::string> refusal_;
};

} // namespace quillabode
