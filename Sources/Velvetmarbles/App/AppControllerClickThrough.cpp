// Click-through: panels take clicks only over opaque art.
#include "App/AppController.hpp"

namespace quillabode {

void AppController::startPointerTimer() {
    // Each panel's input shape comes with the character panels; until then no pointer check runs.
}

} // namespace quillabode
