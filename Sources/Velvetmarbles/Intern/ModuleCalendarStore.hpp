#pragma once

#include "Foundation/TimeZone.hpp"
#include "Intern/InternCalendarConsent.hpp"
#include "Intern/InternCalendarStore.hpp"
#include "Intern/InternCalendarWatch.hpp"

#include <filesystem>
#include <memory>
#include <mutex>

namespace quillabode {

/// The calendar module's entry points: a store over the user's calendars and a watch of them, owned by the caller.
using MakeCalendarStore = InternCalendarStore* (*)(const std::shared_ptr<InternCalendarConsent>* consent,
                                                   const TimeZone* floatingZone);
using MakeCalendarWatch = InternCalendarWatch* (*)();
inline constexpr const char* makeCalendarStoreSymbol = "quillabodeMakeCalendarStore";
inline constexpr const char* makeCalendarWatchSymbol = "quillabodeMakeCalendarWatch";

/// The calendar store as the application sees it: Evolution Data Server's client libraries live in the
/// calendar module, loaded when the calendar assistant first reads or watches the calendars, so a desktop
/// without the assistant maps none of them. The module stays loaded once it is: its objects may outlive any
/// one user. Safe to use from any thread.
class CalendarModule : public std::enable_shared_from_this<CalendarModule> {
public:
    explicit CalendarModule(std::filesystem::path module);

    /// The module's file in the folder of `sibling` (the audio module: they are built and installed together).
    static std::filesystem::path besideFile(const std::filesystem::path& sibling);

    /// The module's store, made with the module's loading when the calendars are first read: while the user has
    /// not said yes, its access is known without the module. Where the module cannot be loaded, a store that
    /// reports the calendars as out of reach ("restricted" once the user agreed) and reads nothing. This object
    /// must be made with make_shared; the store keeps it alive.
    std::shared_ptr<InternCalendarStore> makeStore(std::shared_ptr<InternCalendarConsent> consent,
                                                   const TimeZone& floatingZone);
    /// A watch that loads the module and starts the module's own watch at its first `start`; it never reports
    /// a change where the module cannot be loaded. The watch keeps this object (made with make_shared) alive.
    std::shared_ptr<InternCalendarWatch> makeWatch();

    /// Whether the module was loaded (only after a store's reading or a watch needed it).
    bool loaded() const;

private:
    struct Entries {
        MakeCalendarStore store = nullptr;
        MakeCalendarWatch watch = nullptr;
    };
    /// The entry points, loading the module on first use; none when it cannot be loaded.
    const Entries* entries();

    std::filesystem::path module_;
    mutable std::mutex mutex_;
    Entries entries_;
    bool attempted_ = false;
};

} // namespace quillabode
