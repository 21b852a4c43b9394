/*
 * Defines the shared dialogue palettes: one takes its colours from ZozedDialogueStyle, the other
 * two spell theirs out here.
 */
#include "Characters/DialoguePalette.hpp"

#include "Characters/ZozedDialogueStyle.hpp"

namespace quillabode {

// Colours are matched by position (ink, paper, accent, hover, pressed), so teal becomes the
// accent; reordering the struct's fields would recolour these palettes without an error.
const DialoguePalette DialoguePalette::zozed{ZozedDialogueStyle::ink, ZozedDialogueStyle::paper,
                                             ZozedDialogueStyle::teal, ZozedDialogueStyle::hover,
                                             ZozedDialogueStyle::pressed};
const DialoguePalette DialoguePalette::vida{Color{0.17, 0.17, 0.19}, Color{0.995, 0.994, 0.99}, Color{0.83, 0.83, 0.84},
                                            Color{0.93, 0.93, 0.94}, Color{0.31, 0.31, 0.34}};
const DialoguePalette DialoguePalette::intern{Color{0.22, 0.22, 0.25}, Color{0.97, 0.97, 0.97}, Color{0.42, 0.66, 0.75},
                                              Color{0.87, 0.93, 0.94}, Color{0.3, 0.35, 0.4}};

} // namespace quillabode
