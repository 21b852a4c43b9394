#pragma once

#include "Host/CharacterRuntime.hpp"
#include "Host/OnScreenSet.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace quillabode {

/// The one authority over the collection: which characters are on the desktop, which has the
/// focus, and whether they are shown. It drives each runtime through prepare, activate and
/// deactivate, knows nothing of windows and stores nothing. Main thread only.
///
/// Kept true by every operation: every on-screen id has a runtime; activeID is absent exactly when
/// nothing is on screen; the host is visible only with something on screen; while visible every
/// on-screen runtime is activated, while hidden none is.
class CharacterHost {
public:
    using Runtimes = std::map<std::string, std::shared_ptr<CharacterRuntime>>;

    explicit CharacterHost(Runtimes runtimes) : runtimes_(std::move(runtimes)) {}

    const std::optional<std::string>& activeID() const { return activeID_; }
    bool isVisible() const { return isVisible_; }
    const OnScreenSet& onScreen() const { return onScreen_; }

    bool isAvailable(const std::string& id) const { return runtimes_.count(id) != 0; }

    /// Focuses an on-screen id; calls no runtime.
    bool focus(const std::string& id);
    /// Puts the id on screen and focuses it; shown at once only while the host is visible.
    bool add(const std::string& id);
    /// Takes the id off; a removed focused id passes the focus to the last remaining id.
    bool remove(const std::string& id);
    /// Puts newID where oldID stands and focuses it.
    bool swap(const std::string& oldID, const std::string& newID);
    /// Focuses the id, bringing it on screen in place of the focused one (or added when nothing is
    /// focused), and ends with the whole collection shown.
    bool select(const std::string& id);
    void setVisible(bool visible);
    /// Shuts down, then takes the set (ids without a runtime dropped) and shows it, focused on
    /// `focused` when it is on screen, else on the last id.
    void restore(const OnScreenSet& set, const std::optional<std::string>& focused);
    /// Hides every on-screen character, keeping the set and the focus.
    void shutdown();

private:
    void show(const std::string& id);
    void hide(const std::string& id);
    void showAll();

    Runtimes runtimes_;
    std::optional<std::string> activeID_;
    bool isVisible_ = false;
    OnScreenSet onScreen_;
};

} // namespace quillabode
