#pragma once

#include "Remote/RemoteConfig.hpp"

#include <functional>
#include <string>

namespace quillabode {

struct CharacterEntry;

/// The launch announcement panel: a new character's picture over confetti, the configuration's headline
/// and line, a button that brings the character out, "Later" and a link to its page.
class LaunchMoment {
public:
    virtual ~LaunchMoment() = default;
    /// Puts the announcement up; false, with nothing shown, when the character's picture cannot be read.
    /// The reduce-motion question is asked before and during the confetti.
    virtual bool show(const RemoteConfig::Launch& launch, const CharacterEntry& character, bool canBring,
                      std::function<bool()> reduceMotion) = 0;
    virtual void stopConfetti() = 0;
    /// Takes the announcement off the screen.
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;
    /// Enables the bring-out button only when the character can come on the desktop.
    virtual void updateActions(bool canBring) = 0;
    /// Puts the announcement back up with a short plain line under its buttons (the page could not be opened,
    /// for one); the next show() clears it.
    virtual void showNote(const std::string& text) = 0;

    /// The bring-out button; true closes the announcement.
    std::function<bool()> onPrimary;
    /// The page link.
    std::function<void()> onPage;
};

} // namespace quillabode
