#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillabode::orlek {

/// What the intern can be fed: almonds raise its model, spinach its thinking effort.
enum class Snack { almonds, spinach };

std::string toString(Snack snack);
/// "almonds" or "spinach" exactly; nullopt otherwise.
std::optional<Snack> snackFromString(std::string_view text);

/// The brain's models, weakest first, and its thinking efforts, least first.
const std::vector<std::string>& brainModels();
const std::vector<std::string>& brainEfforts();

/// The user's answer to a pending change: false for a no, true only for a short line made of consent
/// words, nullopt when the line says neither or says more (so it is asked again rather than applied).
std::optional<bool> yesNo(std::string_view text);

/// A short thanks or goodbye and nothing else.
bool isGoodbye(std::string_view text);

/// "personal" or "work" when the text asks for that calendar.
std::optional<std::string> calendarMention(std::string_view text);

/// The snack the text offers.
std::optional<Snack> snackMention(std::string_view text);

/// The model and effort after eating the snack; nullopt when there is nothing to raise.
std::optional<std::pair<std::string, std::string>> powerUp(Snack snack, std::string_view model,
                                                           std::string_view effort);

/// The badge text: "SONNET / X-HIGH".
std::string powerLabel(std::string_view model, std::string_view effort);

} // namespace quillabode::orlek
