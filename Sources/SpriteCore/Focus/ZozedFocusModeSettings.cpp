/*
 * Holds the state behind the Do Not Disturb settings group and refreshes it by running command
 * checks on a serial queue. User actions and screen events end in submit, which optionally
 * installs, then lists the commands and posts the answer back through the poster. A generation
 * counter discards answers that a newer request has overtaken.
 */
#include "Focus/ZozedFocusModeSettings.hpp"

#include "Focus/FocusModeLink.hpp"
#include "Focus/ZozedFocusMode.hpp"
#include "Foundation/SettingsStore.hpp"

namespace quillabode {

ZozedFocusModeSettings::ZozedFocusModeSettings(SettingsStore& defaults,
                                               std::shared_ptr<const FocusModeCommands> commands,
                                               MainThread::Poster poster)
    : defaults_(defaults), commands_(std::move(commands)), poster_(std::move(poster)),
      alive_(std::make_shared<ZozedFocusModeSettings*>(this)), queue_("zozed.focus-mode.check") {}

ZozedFocusModeSettings::~ZozedFocusModeSettings() {
    // Expiring the pointer first makes a result that is posted later find nothing to update; a
    // check already running holds its own share of the commands.
    alive_.reset();
    queue_.cancelPending();
}

bool ZozedFocusModeSettings::enabled() const { return defaults_.boolean(ZozedFocusMode::enabledKey).value_or(false); }

void ZozedFocusModeSettings::setEnabled(bool enabled) {
    defaults_.setBool(ZozedFocusMode::enabledKey, enabled);
    // Listeners hear of the change after it is stored, so a handler that reads the setting sees
    // the new value.
    if (onChanged) onChanged();
    if (enabled) submit(false);
}

void ZozedFocusModeSettings::appeared() { checkIfEnabled(); }

void ZozedFocusModeSettings::applicationBecameActive() { checkIfEnabled(); }

void ZozedFocusModeSettings::addShortcuts() { submit(true); }

void ZozedFocusModeSettings::checkIfEnabled() {
    if (enabled()) submit(false);
}

void ZozedFocusModeSettings::submit(bool install) {
    // Only the newest answer counts; an older check still running is overtaken.
    const std::uint64_t generation = ++generation_;
    queue_.async([commands = commands_, poster = poster_, alive = std::weak_ptr<ZozedFocusModeSettings*>(alive_),
                  install, generation] {
        std::optional<FocusModeInstallError> error;
        if (install) error = commands->install();
        const bool installed = FocusModeLink::installed(commands->list());
        poster([alive, install, error, installed, generation] {
            const auto self = alive.lock();
            if (!self || (*self)->generation_ != generation) return;
            ZozedFocusModeSettings& settings = **self;
            settings.installed_ = installed;
            // A plain check that still finds a command missing keeps the last install error on
            // show. One that finds them clears it, because error is empty without an install.
            if (install || installed)
                settings.installError_ = error ? std::optional<std::string>(message(*error)) : std::nullopt;
            if (settings.onStateChanged) settings.onStateChanged();
        });
    });
}

} // namespace quillabode
