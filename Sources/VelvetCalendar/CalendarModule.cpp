// The calendar module's entry points: the application loads this library when the calendar assistant first
// reads or watches the calendars, so Evolution Data Server's client libraries (libecal, libical, libxml2,
// libgcrypt …) stay out of a process whose characters never look at a calendar.
#include "EvolutionCalendarWatch.hpp"
#include "EvolutionInternStore.hpp"
#include "Intern/ModuleCalendarStore.hpp"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) quillabode::InternCalendarStore*
quillabodeMakeCalendarStore(const std::shared_ptr<quillabode::InternCalendarConsent>* consent,
                            const quillabode::TimeZone* floatingZone) {
    return new quillabode::EvolutionInternStore(*consent, *floatingZone);
}

extern "C" __attribute__((visibility("default"))) quillabode::InternCalendarWatch* quillabodeMakeCalendarWatch() {
    return new quillabode::EvolutionCalendarWatch();
}

// The loader looks the entry points up by these names; their types must match.
static_assert(std::is_same_v<decltype(&quillabodeMakeCalendarStore), quillabode::MakeCalendarStore>);
static_assert(std::is_same_v<decltype(&quillabodeMakeCalendarWatch), quillabode::MakeCalendarWatch>);
