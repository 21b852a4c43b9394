// The show/hide hot key.
#include "App/AppController.hpp"

namespace quillabode {

void AppController::registerHotKey() {
    // The show/hide shortcut is registered here once global hot keys exist.
}

} // namespace quillabode
