#pragma once

#include "Host/CharacterRuntime.hpp"
#include "Platform/PanelWindow.hpp"

#include <functional>
#include <string>

namespace quillabode {

/// The runtime of a character drawn from a pack: its panel, pose and, when its manifest asks, its
/// own focus timer. The controller reaches its ability only through it.
class ManifestCharacterController : public CharacterRuntime {
public:
    virtual const std::string& characterID() const = 0;
    virtual PanelWindow& panel() = 0;
    /// True while it is on the desktop.
    virtual bool shown() const = 0;
    /// Pauses a running focus timer now and saves it.
    virtual void pauseTimer() = 0;
    /// Keeps the panel inside the visible frame of its screen, holding the art's anchor.
    virtual void clampFrame() = 0;

    // Set by the application controller when it builds the runtime.
    std::function<void()> onClick;
    std::function<void()> onMoved;
    std::function<void()> onChange;
};

} // namespace quillabode
