/*
 * Puts off loading the calendar library until something needs it. The store from makeStore answers
 * access from the user's consent until that is a yes; its other calls, except outage before a yes,
 * build the real store, which comes from the library or, failing that, is one that refuses every
 * read. The watch from makeWatch waits in the same way for its first start. Both reach the library
 * through entries(), which tries to load it once and keeps the result for all stores and watches
 * of one CalendarModule.
 */
#include "Intern/ModuleCalendarStore.hpp"

#include "Foundation/Logger.hpp"
#include "Intern/InternError.hpp"

#include <dlfcn.h>

#include <functional>
#include <mutex>

namespace quillabode {

namespace {

constexpr const char* calendarModuleFileName = "libquillabode-calendar.so";

/// Calendars out of reach: what the module's store says when the calendar service cannot be reached.
class UnreachableCalendarStore final : public InternCalendarStore {
public:
    explicit UnreachableCalendarStore(std::shared_ptr<InternCalendarConsent> consent) : consent_(std::move(consent)) {}

    // A yes becomes "restricted" and not an access that allows reading, because the user agreed
    // but nothing can be read here.
    InternCalendarAccess access() const override {
        const auto answer = consent_->answer();
        if (!answer) return InternCalendarAccess::notRequested;
        return *answer ? InternCalendarAccess::restricted : InternCalendarAccess::denied;
    }
    void requestAccess(std::function<void(bool, std::exception_ptr)> done) override {
        // The question is still put to the user, but the answer is dropped: even after a yes, done
        // gets false with no error, as no calendar can be read.
        consent_->request([done = std::move(done)](bool) { done(false, nullptr); });
    }
    // Throws instead of returning an empty list, so that a caller can tell calendars out of reach
    // from a user who has none.
    std::vector<InternCalendar> calendars() override { throw InternError::calendarAccess(); }
    std::vector<InternEvent> events(const DateInterval&, const std::optional<std::vector<std::string>>&) override {
        throw InternError::calendarAccess();
    }
    std::optional<InternEvent> event(const std::string&) override { throw InternError::calendarAccess(); }
    void apply(const CalendarMutation&) override { throw InternError::calendarAccess(); }

private:
    std::shared_ptr<InternCalendarConsent> consent_;
};

/// Loads the module at the first start only: an assistant whose user never allowed the calendars loads nothing.
class ModuleCalendarWatch final : public InternCalendarWatch {
public:
    explicit ModuleCalendarWatch(std::function<InternCalendarWatch*()> make) : make_(std::move(make)) {}

    void start(std::function<void()> changed) override {
        // A failed make is remembered, so later starts do not try again and their callbacks are
        // dropped. After a success, a second start goes to the same watch.
        if (!watch_ && !failed_) {
            watch_.reset(make_());
            failed_ = !watch_;
        }
        if (watch_) watch_->start(std::move(changed));
    }

private:
    std::function<InternCalendarWatch*()> make_;
    std::unique_ptr<InternCalendarWatch> watch_;
    bool failed_ = false;
};

/// The store that a module makes, made when the calendars are first read. Until the user answered the question
/// about the calendars, or after a no, the access is known without the module: a desktop whose assistant was
/// never allowed to look loads none of the calendar libraries.
class DeferredCalendarStore final : public InternCalendarStore {
public:
    using Make = std::function<std::shared_ptr<InternCalendarStore>()>;
    DeferredCalendarStore(std::shared_ptr<InternCalendarConsent> consent, Make make)
        : consent_(std::move(consent)), make_(std::move(make)) {}

    InternCalendarAccess access() const override {
        // Both early returns must come before store(), which would load the module.
        const auto answer = consent_->answer();
        if (!answer) return InternCalendarAccess::notRequested;
        if (!*answer) return InternCalendarAccess::denied;
        return store().access();
    }
    std::optional<InternCalendarOutage> outage() const override {
        const auto answer = consent_->answer();
        // Without a yes no outage is reported, since finding one out would load the module.
        if (!answer || !*answer) return std::nullopt;
        return store().outage();
    }
    void requestAccess(std::function<void(bool, std::exception_ptr)> done) override {
        // Unlike access(), this builds the store even before there is an answer, because that
        // store is what puts the question.
        store().requestAccess(std::move(done));
    }
    std::vector<InternCalendar> calendars() override { return store().calendars(); }
    std::vector<InternEvent> events(const DateInterval& in,
                                    const std::optional<std::vector<std::string>>& calendarIDs) override {
        return store().events(in, calendarIDs);
    }
    std::optional<InternEvent> event(const std::string& id) override { return store().event(id); }
    void apply(const CalendarMutation& mutation) override { store().apply(mutation); }

private:
    // Threads that arrive together wait for one make_ and then share its store. The flag and the
    // pointer are mutable because access() and outage() are const and may be the first to get
    // here. If make_ throws, the flag stays unset and the next call tries again.
    InternCalendarStore& store() const {
        std::call_once(made_, [this] { store_ = make_(); });
        return *store_;
    }

    std::shared_ptr<InternCalendarConsent> consent_;
    Make make_;
    mutable std::once_flag made_;
    mutable std::shared_ptr<InternCalendarStore> store_;
};

} // namespace

CalendarModule::CalendarModule(std::filesystem::path module) : module_(std::move(module)) {}

std::filesystem::path CalendarModule::besideFile(const std::filesystem::path& sibling) {
    // For example, "/opt/app/audio.so" gives "/opt/app/libquillabode-calendar.so"; the file need
    // not exist yet.
    return sibling.parent_path() / calendarModuleFileName;
}

bool CalendarModule::loaded() const {
    const std::lock_guard lock(mutex_);
    // One pointer is enough to test, as entries_ is filled only when both symbols were found.
    return entries_.store != nullptr;
}

// The returned pointer is used after the lock is released. That holds because entries_ is written
// at most once, before the first pointer to it is given out.
const CalendarModule::Entries* CalendarModule::entries() {
    const std::lock_guard lock(mutex_);
    if (!attempted_) {
        // Set before the attempt, so a failure is final for this object and is logged once.
        attempted_ = true;
        // The library comes from our own program's folder (or the path the caller chose), never from a search path.
        void* library = dlopen(module_.c_str(), RTLD_NOW | RTLD_LOCAL);
        Entries found;
        if (library) {
            found.store = reinterpret_cast<MakeCalendarStore>(dlsym(library, makeCalendarStoreSymbol));
            found.watch = reinterpret_cast<MakeCalendarWatch>(dlsym(library, makeCalendarWatchSymbol));
        }
        if (found.store == nullptr || found.watch == nullptr) {
            // Read before dlclose, which could replace the message with its own.
            const char* reason = dlerror();
            Log::error(Log::format("The calendars are out of reach: the calendar module could not be loaded (%@)",
                                   {reason ? reason : module_.string()}));
            if (library) dlclose(library);
        } else {
            // The library handle is not kept and never closed on this path, so the entry points
            // and the code of the objects they make stay mapped.
            entries_ = found;
        }
    }
    return entries_.store ? &entries_ : nullptr;
}

std::shared_ptr<InternCalendarStore> CalendarModule::makeStore(std::shared_ptr<InternCalendarConsent> consent,
                                                               const TimeZone& floatingZone) {
    // The lambda runs later, maybe long after this call, so it holds its own copies of the consent
    // and the zone; the module gets pointers to those copies.
    return std::make_shared<DeferredCalendarStore>(
        consent, [self = shared_from_this(), consent, floatingZone]() -> std::shared_ptr<InternCalendarStore> {
            if (const Entries* module = self->entries())
                return std::shared_ptr<InternCalendarStore>(module->store(&consent, &floatingZone));
            return std::make_shared<UnreachableCalendarStore>(consent);
        });
}

std::shared_ptr<InternCalendarWatch> CalendarModule::makeWatch() {
    return std::make_shared<ModuleCalendarWatch>([self = shared_from_this()]() -> InternCalendarWatch* {
        const Entries* module = self->entries();
        // The raw pointer passes to ModuleCalendarWatch, which owns it; null makes that watch a
        // silent one.
        return module ? module->watch() : nullptr;
    });
}

} // namespace quillabode
