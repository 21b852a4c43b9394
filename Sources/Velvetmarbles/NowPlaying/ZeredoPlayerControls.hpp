#pragma once

namespace quillabode {

/// What the menus offer of a music player the character follows.
struct DancerControls {
    bool canControl = false;
    bool playing = false;
};

/// The dancer's part of the menus: its play and next-track items. The application asks a character's ability
/// for it; only the ability that follows a music player has it.
class ZeredoPlayerControls {
public:
    virtual ~ZeredoPlayerControls() = default;

    /// The next-track command.
    virtual void nextTrack() = 0;
    /// The play and next-track items in the menus.
    virtual DancerControls dancerControls() const = 0;
};

} // namespace quillabode
