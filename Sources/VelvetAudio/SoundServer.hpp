#pragma once

#include "Platform/AudioDevice.hpp"

namespace quillabode::SoundServer {

/// Whether a sound server (PulseAudio, or PipeWire in its place) takes connections. Asked before Qt Multimedia
/// first connects, so that without a server Qt's own connection failure never happens: the first "no" is said
/// once through the log, in plain words. Once a server has answered, Qt keeps the connection and this answers
/// yes without asking again.
bool answers(const AudioDeviceLog& log);

} // namespace quillabode::SoundServer
