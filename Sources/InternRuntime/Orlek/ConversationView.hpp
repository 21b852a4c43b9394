#pragma once

#include "Orlek/DialogRules.hpp"
#include "Orlek/Pose.hpp"
#include "Orlek/SpeechAudio.hpp"

#include <functional>
#include <optional>
#include <string>

namespace quillabode::orlek {

/// What a conversation needs of the intern's windows, voice and microphone. Main thread only.
class ConversationView {
public:
    using Mode = DialogState::Mode;
    virtual ~ConversationView() = default;
    /// Whether the intern's windows are out.
    virtual bool active() const = 0;
    /// The box is about to open: the owner is told and the sprite is brought out.
    virtual void willShowControls() = 0;
    virtual void openChanged(bool open) = 0;
    /// Presents a line (paged, spoken when `spoken` is set) and runs `then` once it is done.
    virtual void show(const std::string& text, const std::optional<std::string>& spoken, Mode mode, Pose pose,
                      std::function<void()> then) = 0;
    virtual void thinking() = 0;
    virtual void fillWhileThinking() = 0;
    virtual void showInputRow() = 0;
    /// Listens for the next line; a transcript comes back through Conversation::handle.
    virtual void startListening() = 0;
    /// Records one spoken answer to a choice; `heard` gets its transcript, and is not called when nothing was
    /// heard, the user answered another way or transcription failed.
    virtual void listenForChoice(std::function<void(const std::string&)> heard) = 0;
    virtual void advance() = 0;
    /// Puts the box away at once: no typing row, text mode, the idle pose, blinking afresh.
    virtual void closeBox() = 0;
    virtual Mode mode() const = 0;
    virtual void setMode(Mode mode) = 0;
    virtual bool inputRowShowing() const = 0;
    virtual void updateBadge() = 0;
    virtual void blip(Blip blip) = 0;
    /// Ends speech and typing at once and forgets what was to follow the box.
    virtual void stopVoice() = 0;
    virtual bool recording() const = 0;
    /// Ends a recording and throws it away.
    virtual void discardRecording() = 0;
};

} // namespace quillabode::orlek
