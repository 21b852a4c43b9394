#pragma once

#include "Characters/CharacterManifest.hpp"

#include <vector>

namespace quillabode {

/// The characters described in code rather than by a pack folder. Their ids are reserved: no pack may
/// claim one. Each manifest is made once, on first use.
namespace BuiltinCharacters {

/// The focus light, "zozed".
const CharacterManifest& zozed();
/// The breathing guide, "vida".
const CharacterManifest& vida();
/// The personal intern, "intern-orlek" (not "intern").
const CharacterManifest& intern();
/// The calendar assistant, "intern"; also the fallback manifest of its pack.
const CharacterManifest& customerIntern();
/// The companion cat, "zavo".
const CharacterManifest& zavo();

/// zozed, vida, intern, customerIntern, zavo — in that order.
const std::vector<CharacterManifest>& all();

} // namespace BuiltinCharacters

} // namespace quillabode
