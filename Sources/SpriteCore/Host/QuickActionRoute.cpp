/*
 * Maps a character's kind, and for the buttons its enabled and timer flags, to the surface a click
 * presents and to the actions of the two buttons. The functions are plain switches that keep no
 * state and carry nothing out, so they can be called in any order. The collection answer is built
 * on the primary action, so a change to the primary mapping can change it too.
 */
#include "Host/QuickActionRoute.hpp"

namespace quillabode {

using namespace QuickActionRoute;

Surface QuickActionRoute::surface(Kind kind) {
    switch (kind) {
    case Kind::dancer: return Surface::dancer;
    case Kind::calendarAssistant: return Surface::calendarAssistant;
    case Kind::clock: return Surface::clock;
    case Kind::ledger: return Surface::ledger;
    case Kind::devWatch: return Surface::devWatch;
    // Kinds without a case above, such as meter or pack, share one panel, and so does a newly
    // added kind until it gets a case here.
    default: return Surface::sharedPanel;
    }
}

Primary QuickActionRoute::primary(const Subject& subject) {
    // Tested before the kind, so a switched-off character leads to its notice whatever its kind
    // would do.
    if (!subject.enabled) return Primary::controlNotice;
    switch (subject.kind) {
    case Kind::dancer: return Primary::dancerToggle;
    case Kind::devWatch:
    case Kind::ledger:
    case Kind::calendarAssistant:
    case Kind::clock: return Primary::presentOwnSurface;
    case Kind::focusLight: return Primary::focusLight;
    case Kind::breathingGuide: return Primary::breathingGuide;
    case Kind::personalIntern: return Primary::talk;
    case Kind::snake: return Primary::snakePlay;
    case Kind::meter:
    case Kind::pack: return subject.usesTimer ? Primary::packPrimary : Primary::openSettings;
    case Kind::other: return Primary::openSettings;
    }
    return Primary::openSettings;
}

bool QuickActionRoute::primaryShowsCollection(const Subject& subject) {
    switch (primary(subject)) {
    case Primary::controlNotice:
    case Primary::dancerToggle: return false;
    // Of the kinds that present their own surface, only the clock shows the collection first.
    case Primary::presentOwnSurface: return subject.kind == Kind::clock;
    default: return true;
    }
}

Secondary QuickActionRoute::secondary(const Subject& subject) {
    if (!subject.enabled) return Secondary::controlNotice;
    switch (subject.kind) {
    case Kind::focusLight: return Secondary::focusLightReset;
    case Kind::breathingGuide: return Secondary::breathingGuideEnd;
    case Kind::personalIntern: return Secondary::type;
    default: return Secondary::packReset;
    }
}

std::string_view QuickActionRoute::toString(Kind kind) {
    switch (kind) {
    case Kind::focusLight: return "focusLight";
    case Kind::breathingGuide: return "breathingGuide";
    case Kind::personalIntern: return "personalIntern";
    case Kind::meter: return "meter";
    case Kind::snake: return "snake";
    case Kind::pack: return "pack";
    case Kind::dancer: return "dancer";
    case Kind::calendarAssistant: return "calendarAssistant";
    case Kind::clock: return "clock";
    case Kind::ledger: return "ledger";
    case Kind::devWatch: return "devWatch";
    case Kind::other: return "other";
    }
    return "other";
}

} // namespace quillabode
