#pragma once

#include "Platform/HotKeys.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillabode {

/// Global hot keys through the desktop portal's GlobalShortcuts interface, as a Wayland session offers them
/// to its programs. The portal owns the keys: it may ask the user to confirm a shortcut or let them pick
/// another in the desktop's own settings, so a registration is a request, answered in the background. Every
/// registration is bound again as a whole whenever one changes.
class PortalHotKeys final : public QObject, public HotKeys {
    Q_OBJECT

public:
    static constexpr const char* service = "org.freedesktop.portal.Desktop";
    static constexpr const char* path = "/org/freedesktop/portal/desktop";
    static constexpr const char* interface = "org.freedesktop.portal.GlobalShortcuts";
    static constexpr const char* limitationText =
        "The desktop may ask you to confirm this shortcut, and can change it in its own keyboard settings.";

    /// The backing on that bus; nullptr when no portal there offers GlobalShortcuts.
    static std::unique_ptr<PortalHotKeys> create(const QDBusConnection& bus);

    explicit PortalHotKeys(const QDBusConnection& bus);
    ~PortalHotKeys() override;

    std::optional<HotKeyRegistration> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                     HotKeyIdentity identity) override;
    void unregisterHotKey(HotKeyRegistration registration) override;
    bool isAvailable() const override { return true; }
    std::optional<std::string> limitation() const override { return std::string(limitationText); }

    /// The portal's form of a stored combination ("CTRL+ALT+k"); empty when the key has no name there.
    static QString trigger(std::uint32_t keyCode, std::uint32_t modifiers);
    /// The shortcut id the portal knows an identity by.
    static QString shortcutId(HotKeyIdentity identity);

    /// True once the portal has answered the session request.
    bool hasSession() const { return !session_.isEmpty(); }

private slots:
    void onRequestResponse(const QDBusMessage& message);
    void onActivated(const QDBusMessage& message);

private:
    struct Entry {
        HotKeyRegistration registration;
        HotKeyIdentity identity;
        QString trigger;
    };

    QString requestPath(const QString& token) const;
    void createSession();
    void bind();
    /// Calls a portal method that answers through a request object; its answer comes to onRequestResponse.
    void request(const QString& method, QList<QVariant> arguments, QVariantMap options);

    QDBusConnection bus_;
    QString session_;
    QString pendingRequest_;
    bool pendingIsSession_ = false;
    bool bindAgain_ = false;
    std::vector<Entry> entries_;
    std::uint64_t nextToken_ = 1;
};

} // namespace quillabode
