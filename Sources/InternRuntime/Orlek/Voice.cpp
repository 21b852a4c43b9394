/*
 * Turns a voice error into log text: a fixed name, the quoted text for network, or the bare text
 * otherwise.
 */
#include "Orlek/Voice.hpp"

namespace quillabode::orlek {

std::string VoiceError::description() const {
    switch (kind) {
    case Kind::network: return "network(\"" + text + "\")";
    case Kind::noKey: return "noKey";
    case Kind::badKey: return "badKey";
    case Kind::noSpeech: return "noSpeech";
    case Kind::transport:
    case Kind::file: return text;
    }
    return text;
}

} // namespace quillabode::orlek
