#pragma once

#include <memory>

namespace quillabode {

class Clock;
class CustomerInternModel;
class Scheduler;
class SettingsStore;

/// The application's one calendar assistant model: calendars from the desktop's calendar service (after the
/// user said yes in the assistant's own question), the user's Claude Code as its brain, and no voice until
/// this computer offers a recogniser.
std::shared_ptr<CustomerInternModel> makeStandardCustomerInternModel(SettingsStore& defaults, Scheduler& scheduler,
                                                                     const Clock& clock);

} // namespace quillabode
