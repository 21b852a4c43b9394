#pragma once

#include "Platform/AudioDevice.hpp"

namespace quillabode::SoundServer {

/// Whether a sound server (PulseAudio, or PipeWire in its place) takes connections. Asked before Qt Multimedia
/// first connects, so that without a server Qt's own connection failure never happens. The server is asked once
/// in a run and every later call gets that answer: a "no" is said once through the log, in plain words, and
/// sounds stay off until the next run; after a yes, Qt keeps the connection.
bool answers(const AudioDeviceLog& log);

} // namespace quillabode::SoundServer
