#pragma once

#include "Foundation/Clock.hpp"
#include "Foundation/Scheduler.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Intern/CustomerInternModel.hpp"
#include "Intern/InternCalendarConsent.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillabode {

/// The voice on this desktop: pocketsphinx for dictation fed by the audio module's microphone, the desktop's
/// speech service (else flite) for replies, and no permission prompts (the desktop has none for either).
std::shared_ptr<CustomerInternVoice> makeStandardCustomerInternVoice(Scheduler& scheduler,
                                                                     std::filesystem::path audioModule);

/// The command that opens this desktop's settings for a privacy pane the assistant names, found with
/// `findProgram` (a path, or empty when the program is missing); empty where the desktop has none. Only the
/// microphone has one here (the sound settings' input devices): speech is recognised by a local model.
std::vector<std::string> desktopPrivacyCommand(const std::string& pane,
                                               const std::function<std::string(const std::string&)>& findProgram);

/// What the assistant says when the desktop's calendar service (Evolution Data Server) cannot be reached:
/// that the session has no bus to start it on, that it is not installed, or that it is not running, and
/// what to do about each.
std::string calendarServiceAdvice(bool sessionBus, bool installed);

/// Asks on the main thread, in a dialog, whether the assistant may read and change the user's calendars.
void askForCalendarsInDialog(std::function<void(bool)> answer);

/// The application's one calendar assistant: calendars through Evolution Data Server behind the user's yes
/// (`askForCalendars` puts the question), the user's own Claude Code as its brain, the standard voice, and
/// answers on the main thread. Made on the main thread after the main-thread poster is installed.
std::unique_ptr<CustomerInternModel> makeStandardCustomerInternModel(SettingsStore& defaults, Scheduler& scheduler,
                                                                     const Clock& clock,
                                                                     InternCalendarConsent::Ask askForCalendars,
                                                                     std::filesystem::path audioModule);

} // namespace quillabode
