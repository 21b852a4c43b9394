/*
 * Reads and changes Evolution Data Server calendars through libecal, and watches them for changes.
 * A store call first checks the user's consent and the service on the session bus, then runs as
 * one piece of work on the thread that owns the GLib objects, while the caller blocks for its
 * result or exception. Reading fetches components by query, groups them by UID into series with
 * their detached occurrences, and expands these into event snapshots. A move or removal finds its
 * occurrence again by key, goes on only if the snapshot still matches, and writes back that one
 * occurrence or the whole single event. The watch has a worker thread, registry and clients of its
 * own.
 */
#include "EvolutionInternStore.hpp"

#include "EvolutionCalendarWatch.hpp"

#include "Foundation/Logger.hpp"
#include "Foundation/UUID.hpp"
#include "Intern/InternError.hpp"
#include "Intern/InternICalendar.hpp"

#include <libecal/libecal.h>
#include <libical/ical.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <future>
#include <map>
#include <string_view>
#include <thread>

namespace quillabode {

namespace {

// Gives back one GObject reference, so that early returns and exceptions release what a function
// holds.
struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object != nullptr) g_object_unref(object);
    }
};
// Takes over a reference the caller already owns and adds none. A pointer merely borrowed from a
// getter must not go in here, or the object would be released once too often.
template <typename T> using GRef = std::unique_ptr<T, GObjectUnref>;

// Consumes the error: the text is copied out before the error is freed, so the caller must not
// touch its pointer afterwards. A null error gives "unknown error".
std::string messageOf(GError* error) {
    std::string message = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return message;
}

/// How long opening a calendar waits for its account to come online; a remote calendar that is not
/// online by then is read from its cache. A local calendar in a session without network waits the whole
/// time, so it is kept short.
constexpr guint32 connectSeconds = 1;

/// One occurrence found in a calendar, with what a change of it needs.
struct Occurrence {
    // The event as callers see it; `unchanged` compares it with the snapshot a caller hands back.
    InternEvent snapshot;
    // Borrowed from the worker's `clients_`, so it is good only until `forgetRegistry` clears
    // them.
    ECalClient* client = nullptr;
    // This and `instanceStart` are set only when the expansion was asked to keep components. Plain
    // listings leave both null; `move` and `remove` need both.
    GRef<ICalComponent> component;
    // The start as the expansion computed it, which for an occurrence of a series is its original
    // start and becomes its recurrence id.
    GRef<ICalTime> instanceStart;
};

// A missing backend name is treated as an empty one, which matches none of the names below and
// ends as `other`.
InternAccountKind kindOfBackend(const char* backend) {
    const std::string name = backend == nullptr ? "" : backend;
    if (name == "local") return InternAccountKind::local;
    if (name == "caldav" || name == "webdav") return InternAccountKind::calDAV;
    if (name == "ews") return InternAccountKind::exchange;
    return InternAccountKind::other;
}

// The libical struct inside the wrapper, still owned by the wrapper: it must not be freed, nor
// used after the component is gone.
icalcomponent* nativeOf(ICalComponent* component) {
    return static_cast<icalcomponent*>(i_cal_object_get_native(I_CAL_OBJECT(component)));
}

// A floating time has no zone of its own and is read in `floatingZone`. A time that cannot be
// converted becomes `Date{0}` rather than an error.
Date instantOf(ICalTime* time, const TimeZone& floatingZone) {
    const auto* native = static_cast<const icaltimetype*>(i_cal_object_get_native(I_CAL_OBJECT(time)));
    const auto date = native == nullptr ? std::nullopt : InternICalendar::instantOf(*native, floatingZone);
    return date ? *date : Date{0};
}

// Rounds down to whole seconds, also before 1970: 10.7 becomes 10 and -0.5 becomes -1, where a
// bare cast would give 0.
ICalTime* utcTime(Date at) {
    return i_cal_time_new_from_timet_with_zone(static_cast<time_t>(std::floor(at.unixSeconds())), FALSE,
                                               i_cal_timezone_get_utc_timezone());
}

// The form `make-time` takes in a query: 0 becomes "19700101T000000Z". `gmtime_r` fills a local
// struct, so threads do not share a buffer.
std::string isoUTC(time_t at) {
    std::tm parts{};
    gmtime_r(&at, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

/// One event of a calendar: the series or single event (none for an invitation to one occurrence
/// only) and its detached occurrences, each once.
struct Series {
    // The first component without a recurrence id wins; later ones are dropped by `add`.
    GRef<ICalComponent> master;
    std::vector<GRef<ICalComponent>> detached;

    // Merging the same component from several queries is harmless, which `occurrences` relies on:
    // its three queries overlap, and an occurrence kept twice here would be listed twice.
    void add(GRef<ICalComponent> component) {
        if (!e_cal_util_component_is_instance(component.get())) {
            if (!master) master = std::move(component);
            return;
        }
        // The recurrence id tells detached occurrences of one UID apart. It is compared as text,
        // so two copies count as the same only when it is written alike in both.
        gchar* rid = e_cal_util_component_get_recurid_as_string(component.get());
        const std::string key = rid == nullptr ? "" : rid;
        g_free(rid);
        for (const auto& known : detached) {
            gchar* other = e_cal_util_component_get_recurid_as_string(known.get());
            const bool same = other != nullptr && key == other;
            g_free(other);
            if (same) return;
        }
        detached.push_back(std::move(component));
    }
};

/// Takes the components of a listing (ECalComponent) into series by UID.
void collect(GSList* components, std::map<std::string, Series>& series) {
    // The listing is used up here: each component is cloned into its series, and the list and its
    // objects are freed at the end. A component without a UID is skipped, as it could not be
    // grouped. An empty listing is a null list and adds nothing.
    for (GSList* item = components; item != nullptr; item = item->next) {
        auto* component = E_CAL_COMPONENT(item->data);
        ICalComponent* native = e_cal_component_get_icalcomponent(component);
        const gchar* uid = native == nullptr ? nullptr : i_cal_component_get_uid(native);
        if (uid != nullptr) series[uid].add(GRef<ICalComponent>(i_cal_component_clone(native)));
    }
    g_slist_free_full(components, g_object_unref);
}

// Runs one query and groups its result by UID. A failed query throws `InternStoreFailure`, which
// `Worker::run` carries to the calling thread; a calendar that fails is thus not mistaken for an
// empty one.
std::map<std::string, Series> seriesOf(ECalClient* client, const std::string& query) {
    std::map<std::string, Series> series;
    GSList* components = nullptr;
    GError* error = nullptr;
    if (!e_cal_client_get_object_list_as_comps_sync(client, query.c_str(), &components, nullptr, &error))
        throw InternStoreFailure(messageOf(error));
    collect(components, series);
    return series;
}

/// The zone a time named by TZID is in, from the calendar's own definitions; none for UTC, floating and
/// dates.
ICalTimezone* zoneNamed(ECalClient* client, const char* tzid) {
    if (tzid == nullptr || *tzid == '\0') return nullptr;
    // The client goes along as the callback's user data, because the lookup asks that calendar for
    // the definition.
    return e_cal_client_tzlookup_cb(tzid, client, nullptr, nullptr);
}

/// The detached occurrence's recurrence id as an instant: the start it replaces.
std::optional<Date> replacedStart(ICalComponent* detached, ECalClient* client, const TimeZone& floatingZone) {
    // `expand` uses the result to leave out the series' own occurrence at that instant. Without a
    // recurrence id there is nothing to leave out, and the result is none.
    GRef<ICalProperty> property(i_cal_component_get_first_property(detached, I_CAL_RECURRENCEID_PROPERTY));
    if (!property) return std::nullopt;
    GRef<ICalTime> value(i_cal_property_get_recurrenceid(property.get()));
    if (!value) return std::nullopt;
    GRef<ICalParameter> tzid(i_cal_property_get_first_parameter(property.get(), I_CAL_TZID_PARAMETER));
    auto* native = static_cast<icaltimetype*>(i_cal_object_get_native(I_CAL_OBJECT(value.get())));
    if (native == nullptr) return std::nullopt;
    // The zone's name stands in the property's TZID parameter, so it is looked up and put on the
    // time before converting. Dates and UTC times need no zone and are left alone.
    if (tzid && !native->is_date && !icaltime_is_utc(*native))
        if (ICalTimezone* zone = zoneNamed(client, i_cal_parameter_get_tzid(tzid.get())))
            native->zone = static_cast<icaltimezone*>(i_cal_object_get_native(I_CAL_OBJECT(zone)));
    return InternICalendar::instantOf(*native, floatingZone);
}

} // namespace

/// The services' bus names carry the generation of their interfaces ("…Sources5", "…Calendar8"); any will do.
constexpr std::string_view registryBusName = "org.gnome.evolution.dataserver.Sources";
constexpr std::string_view calendarFactoryBusName = "org.gnome.evolution.dataserver.Calendar";

/// Whether the bus's list of names (`method`: "ListNames" for the running, "ListActivatableNames" for the
/// installed) holds the service's.
bool offers(GDBusConnection* bus, const char* method, std::string_view service) {
    // A failed call is logged and counts as the name being absent.
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", method, nullptr, G_VARIANT_TYPE("(as)"),
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply == nullptr) {
        Log::error(std::string("The session bus did not list its names: ") + messageOf(error));
        return false;
    }
    bool found = false;
    GVariantIter* names = nullptr;
    g_variant_get(reply, "(as)", &names);
    const gchar* name = nullptr;
    // Compares only the beginning of each name, so "org.gnome.evolution.dataserver.Sources5"
    // matches the 38 characters of the registry's name. "&s" borrows each string from the reply,
    // so leaving the loop early leaves nothing to free; the reply must stay until the loop is
    // done.
    while (!found && g_variant_iter_loop(names, "&s", &name))
        found = std::string_view(name).substr(0, service.size()) == service;
    g_variant_iter_free(names);
    g_variant_unref(reply);
    return found;
}

/// The thread that owns every Evolution object: the registry, the calendar clients and their D-Bus
/// signals live in its own main context.
class EvolutionInternStore::Worker {
public:
    explicit Worker(TimeZone zone, std::function<bool()> installed = &calendarServiceProgramsInstalled)
        : zone_(std::move(zone)), installed_(std::move(installed)) {
        // The context and loop are made before the thread starts, since the thread uses both at
        // once.
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        std::promise<void> started;
        auto running = started.get_future();
        thread_ = std::thread([this, &started] {
            // Objects made on this thread deliver their signals to its default context. Without
            // this push they would go to the global one, and the callbacks would not run here.
            g_main_context_push_thread_default(context_);
            g_main_context_invoke(
                context_,
                [](gpointer data) -> gboolean {
                    static_cast<std::promise<void>*>(data)->set_value();
                    return G_SOURCE_REMOVE;
                },
                &started);
            g_main_loop_run(loop_);
            g_main_context_pop_thread_default(context_);
        });
        // The thread refers to the local promise `started`, so the constructor must not return
        // before it is fulfilled.
        running.wait();
    }

    ~Worker() {
        // The objects are released on the thread that used them, clients before the registry.
        // Since `run` returns only after the loop has dispatched its work, the loop is known to be
        // running when it is told to quit.
        run([this] {
            clients_.clear();
            registry_.reset();
        });
        g_main_loop_quit(loop_);
        // The loop and context are released only after the join, as the thread uses them until it
        // ends.
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }

    /// Runs `work` on the worker thread and waits for its result or its exception.
    template <typename Work> auto run(Work work) -> decltype(work()) {
        using Result = decltype(work());
        // The task lives on the caller's stack and is passed by address, which works because `get`
        // below waits until it has run. The task also catches what `work` throws, so no exception
        // passes through GLib's C code.
        std::packaged_task<Result()> task(std::move(work));
        auto result = task.get_future();
        // Called from the worker thread itself, this runs the task at once instead of queueing it,
        // so a nested `run` does not wait for itself.
        g_main_context_invoke(
            context_,
            [](gpointer data) -> gboolean {
                (*static_cast<std::packaged_task<Result()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            &task);
        return result.get();
    }

    /// Runs `work` on the worker thread later, without waiting for it.
    void post(std::function<void()> work) {
        // The function is moved to the heap because the caller goes on without waiting; the last
        // argument deletes it once the source is done. Priority is the same as in `run`, so work
        // from one thread runs in the order it was handed over.
        g_main_context_invoke_full(
            context_, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(work)),
            [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    GMainContext* context() const { return context_; }

    // Everything below runs on the worker thread.

    /// Whether the calendar service answers on the session bus, and why not. A service the bus can start is
    /// started by the first registry made; one it cannot start is never looked for, since a registry made
    /// without it would only be empty. That one is "not installed" only when its programs are absent too. The
    /// registry alone is not the service: the calendar factory must run, or the bus be able to start it.
    std::optional<InternCalendarOutage> reach() {
        // The checks go from cheap to costly: the bus, the registry's name, the registry itself,
        // then the factory. Each failure after the bus check also drops the registry and clients,
        // so the next call starts afresh.
        GError* error = nullptr;
        GRef<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
        if (!bus) {
            Log::error("No session bus for the calendar service: " + messageOf(error));
            return InternCalendarOutage::noSessionBus;
        }
        // Noted before `registry()` is called, because making a registry may start the service.
        // Only when it was not running is its name looked for again afterwards.
        const bool running = offers(bus.get(), "ListNames", registryBusName);
        if (!running) {
            // A registry made while the service ran stays with it after it exited, and never has the bus start it
            // again: the next one is made afresh.
            forgetRegistry();
            // The bus can neither reach nor start the service here, so `installed_` only decides
            // which outage is reported.
            if (!offers(bus.get(), "ListActivatableNames", registryBusName))
                return installed_() ? InternCalendarOutage::notRunning : InternCalendarOutage::notInstalled;
        }
        // A registry that could not be made is reported as not running, whatever the cause; the
        // cause is in the log.
        if (registry() == nullptr) return InternCalendarOutage::notRunning;
        if (!running && !offers(bus.get(), "ListNames", registryBusName)) {
            Log::error("The calendar service did not start on the session bus");
            forgetRegistry();
            return InternCalendarOutage::notRunning;
        }
        // The registry alone lists the calendars but opens none: each would read as not writable. A calendar
        // factory started by hand ends some seconds after its last client unless told to keep running.
        if (!offers(bus.get(), "ListNames", calendarFactoryBusName) &&
            !offers(bus.get(), "ListActivatableNames", calendarFactoryBusName)) {
            Log::error("The calendar factory is not on the session bus, and the bus cannot start it");
            forgetRegistry();
            return InternCalendarOutage::notRunning;
        }
        return std::nullopt;
    }

    void forgetRegistry() {
        // Pointers handed out by `client()` and `registry()` are borrowed from these two members,
        // so none may be kept across this call.
        clients_.clear();
        registry_.reset();
    }

    ESourceRegistry* registry() {
        // Made on first use and kept. A failure is not remembered, so the next call tries again.
        if (!registry_) {
            GError* error = nullptr;
            registry_.reset(e_source_registry_new_sync(nullptr, &error));
            if (!registry_) Log::error("Calendar registry not reachable: " + messageOf(error));
        }
        return registry_.get();
    }

    // Needs a registry that can be reached: the store checks with `reach` first, and the watch
    // checks `registry()` before it follows calendars. Disabled calendars are not listed.
    std::vector<GRef<ESource>> calendarSources() {
        std::vector<GRef<ESource>> sources;
        GList* list = e_source_registry_list_enabled(registry(), E_SOURCE_EXTENSION_CALENDAR);
        for (GList* item = list; item != nullptr; item = item->next)
            sources.emplace_back(E_SOURCE(item->data));
        // Frees only the list's cells, as the references it carried now belong to `sources`.
        g_list_free(list);
        return sources;
    }

    /// The calendar's client, opened once; nullptr when it cannot be opened.
    ECalClient* client(ESource* source) {
        // Clients are kept by source UID. A calendar that failed to open gets no entry, so each
        // later call tries it again and may wait again.
        const std::string uid = e_source_get_uid(source);
        if (auto found = clients_.find(uid); found != clients_.end()) return found->second.client.get();
        GError* error = nullptr;
        EClient* opened =
            e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, connectSeconds, nullptr, &error);
        if (opened == nullptr) {
            Log::error("Calendar " + uid + " could not be opened: " + messageOf(error));
            return nullptr;
        }
        auto* calendar = E_CAL_CLIENT(opened);
        // Floating times in this calendar are then expanded in the store's zone. When libical has
        // no built-in zone of that name, the client keeps its own default.
        if (ICalTimezone* zone = i_cal_timezone_get_builtin_timezone(zone_.identifier().c_str()))
            e_cal_client_set_default_timezone(calendar, zone);
        // Gathers the user's addresses from the mail identities and from the calendar's backend.
        // The backend's is optional, so a failure to read it is ignored.
        std::vector<std::string> addresses = identityAddresses();
        gchar* own = nullptr;
        if (e_client_get_backend_property_sync(opened, E_CAL_BACKEND_PROPERTY_CAL_EMAIL_ADDRESS, &own, nullptr,
                                               nullptr) &&
            own != nullptr)
            addresses.emplace_back(own);
        g_free(own);
        // The entry is made only now that the calendar is open, and takes over the reference from
        // the connect call. `identity()` therefore finds exactly the calendars that `client()` has
        // opened.
        Client& entry = clients_[uid];
        entry.client.reset(calendar);
        entry.identity = InternCalendarIdentity(std::move(addresses));
        return calendar;
    }

    // Throws `std::out_of_range` for a calendar without a client, so `client()` must have
    // succeeded first, as it has on both ways into `expand`.
    const InternCalendarIdentity& identity(const std::string& uid) { return clients_.at(uid).identity; }

    std::vector<std::string> identityAddresses() {
        std::vector<std::string> addresses;
        GList* list = e_source_registry_list_enabled(registry(), E_SOURCE_EXTENSION_MAIL_IDENTITY);
        for (GList* item = list; item != nullptr; item = item->next) {
            auto* extension = static_cast<ESourceMailIdentity*>(
                e_source_get_extension(E_SOURCE(item->data), E_SOURCE_EXTENSION_MAIL_IDENTITY));
            // An identity without an address adds nothing.
            if (const gchar* address = e_source_mail_identity_get_address(extension)) addresses.emplace_back(address);
        }
        g_list_free_full(list, g_object_unref);
        return addresses;
    }

    InternCalendar describe(ESource* source) {
        InternCalendar calendar;
        calendar.id = e_source_get_uid(source);
        const gchar* title = e_source_get_display_name(source);
        calendar.title = title == nullptr ? "" : title;
        // Whether a calendar is writable is known only from its open client, so describing it
        // opens it. One that cannot be opened is still listed, as not writable.
        ECalClient* opened = client(source);
        calendar.writable = opened != nullptr && !e_client_is_readonly(E_CLIENT(opened));
        // The parent source gives the account's name. Without a parent, or where the parent has no
        // name, `sourceTitle` keeps its default.
        if (const gchar* parentID = e_source_get_parent(source)) {
            GRef<ESource> parent(e_source_registry_ref_source(registry(), parentID));
            if (parent && e_source_get_display_name(parent.get()) != nullptr)
                calendar.sourceTitle = e_source_get_display_name(parent.get());
        }
        auto* backend = static_cast<ESourceBackend*>(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR));
        calendar.sourceKind = kindOfBackend(e_source_backend_get_backend_name(backend));
        return calendar;
    }

    /// Every occurrence in the calendar that the interval touches.
    std::vector<Occurrence> occurrences(ESource* source, time_t start, time_t end, bool keepComponents) {
        ECalClient* opened = client(source);
        // A calendar that cannot be opened adds no occurrences and does not fail the whole
        // listing.
        if (opened == nullptr) return {};
        const std::string inRange =
            "(occur-in-time-range? (make-time \"" + isoUTC(start) + "\") (make-time \"" + isoUTC(end) + "\"))";
        std::map<std::string, Series> series = seriesOf(opened, inRange);
        // The factory's time index misses an occurrence detached while it runs (it learns of it when it
        // next loads the calendar), and libecal's own expansion reads through that index. Series and
        // detached occurrences are looked for once more past the index: an expression it cannot narrow
        // by time, where the cheap test comes first and spares the single events the time test.
        for (auto& [uid, more] : seriesOf(opened, "(and (has-recurrences?) (not (not " + inRange + ")))")) {
            // The first query may have found the same components; `add` then drops the second
            // copies, so only what the time index missed is new.
            auto& into = series[uid];
            if (more.master) into.add(std::move(more.master));
            for (auto& detached : more.detached)
                into.add(std::move(detached));
        }
        // A series' occurrence moved out of the interval is still named by its detached copy.
        std::vector<std::string> repeating;
        // Only series whose master was found need this. Take a weekly series whose Tuesday was
        // moved to next month: a listing of this week finds the master but not the moved copy, and
        // without the copy Tuesday would be shown at its old time.
        for (const auto& [uid, one] : series)
            if (one.master && e_cal_util_component_has_recurrences(one.master.get())) repeating.push_back(uid);
        if (!repeating.empty()) {
            // One UID gives ` (uid? "a")`, two give `(or (uid? "a") (uid? "b"))`. The UIDs are
            // quoted by `e_sexp_encode_string`, so a quote or backslash in one cannot break the
            // expression.
            GString* byUID = g_string_new(repeating.size() > 1 ? "(or" : "");
            for (const auto& uid : repeating) {
                g_string_append(byUID, " (uid? ");
                e_sexp_encode_string(byUID, uid.c_str());
                g_string_append(byUID, ")");
            }
            if (repeating.size() > 1) g_string_append(byUID, ")");
            const std::string uidQuery(byUID->str);
            g_string_free(byUID, TRUE);
            for (auto& [uid, more] : seriesOf(opened, uidQuery)) {
                // Only the detached copies are taken, as each series asked for already has its
                // master. Those whose new time lies outside the interval produce nothing in
                // `expand`; they only suppress the occurrence they replace.
                auto& into = series[uid];
                for (auto& detached : more.detached)
                    into.add(std::move(detached));
            }
        }
        return expand(opened, e_source_get_uid(source), series, start, end, keepComponents);
    }

    /// The occurrences of one event (by UID) that the interval touches.
    std::vector<Occurrence> occurrencesOf(ESource* source, const std::string& uid, time_t start, time_t end) {
        ECalClient* opened = client(source);
        if (opened == nullptr) return {};
        GSList* components = nullptr;
        GError* error = nullptr;
        if (!e_cal_client_get_objects_for_uid_sync(opened, uid.c_str(), &components, nullptr, &error)) {
            // Not in this calendar.
            g_clear_error(&error);
            return {};
        }
        std::map<std::string, Series> series;
        // All components of the UID come back whatever their time, so unlike in `occurrences` no
        // further queries are needed to find moved copies.
        collect(components, series);
        return expand(opened, e_source_get_uid(source), series, start, end, true);
    }

    /// The occurrence behind a key: its event by UID in the key's calendar, expanded one second around
    /// the key's start.
    std::optional<Occurrence> resolve(const std::string& key) {
        const auto parsed = InternICalendar::parseEventKey(key);
        if (!parsed) return std::nullopt;
        // The margin keeps fractions of a second from losing the occurrence: a start of 1000.5
        // gives the window 999 to 1002. Neighbours that fall into it are sorted out by comparing
        // the full key below.
        const double unix = parsed->start.unixSeconds();
        const auto start = static_cast<time_t>(std::floor(unix - 1));
        const auto end = static_cast<time_t>(std::ceil(unix + 1));
        for (auto& source : calendarSources()) {
            if (parsed->calendarID != e_source_get_uid(source.get())) continue;
            for (auto& occurrence : occurrencesOf(source.get(), parsed->uid, start, end))
                if (occurrence.snapshot.id == key) return std::move(occurrence);
        }
        return std::nullopt;
    }

    /// The occurrence, only when it is still exactly as the snapshot and its calendar takes changes.
    Occurrence unchanged(const InternEvent& event) {
        // The event is read anew and compared as a whole, so any difference in the snapshot, a
        // vanished event and a read-only calendar all end as a stale change, before anything is
        // written.
        auto found = resolve(event.id);
        if (!found || !(found->snapshot == event) || e_client_is_readonly(E_CLIENT(found->client)))
            throw InternError::staleChange();
        return std::move(*found);
    }

    void createFocus(const CalendarMutation::Focus& focus) {
        // Points into `sources`, which must therefore live as long as it is used.
        ESource* source = nullptr;
        auto sources = calendarSources();
        for (auto& candidate : sources)
            if (focus.calendarID == e_source_get_uid(candidate.get())) source = candidate.get();
        ECalClient* opened = source == nullptr ? nullptr : client(source);
        // A calendar that is gone, disabled, not to be opened or read-only is reported as a stale
        // change, like an event that no longer matches.
        if (opened == nullptr || e_client_is_readonly(E_CLIENT(opened))) throw InternError::staleChange();

        GRef<ICalComponent> event(i_cal_component_new_vevent());
        const std::string uid = UUID::random().uuidString();
        i_cal_component_set_uid(event.get(), uid.c_str());
        i_cal_component_set_summary(event.get(), focus.title.c_str());
        // The time stamp is the moment of creation, in UTC like the start and end below.
        GRef<ICalTime> stamp(utcTime(Date::fromUnix(static_cast<double>(std::time(nullptr)))));
        i_cal_component_set_dtstamp(event.get(), stamp.get());
        GRef<ICalTime> start(utcTime(focus.start));
        GRef<ICalTime> end(utcTime(focus.end));
        i_cal_component_set_dtstart(event.get(), start.get());
        i_cal_component_set_dtend(event.get(), end.get());
        // Busy whatever the calendar's default for new events.
        i_cal_component_take_property(event.get(), i_cal_property_new_transp(I_CAL_TRANSP_OPAQUE));
        GError* error = nullptr;
        gchar* createdUID = nullptr;
        // The server hands back the UID it stored the event under; it is not needed here and only
        // freed.
        if (!e_cal_client_create_object_sync(opened, event.get(), E_CAL_OPERATION_FLAG_NONE, &createdUID, nullptr,
                                             &error))
            throw InternStoreFailure(messageOf(error));
        g_free(createdUID);
    }

    /// Makes the occurrence's component name that one occurrence: a detached occurrence already does;
    /// an occurrence of a series gets the series' original start as its recurrence id.
    static bool pinToOccurrence(Occurrence& occurrence) {
        // Needs an occurrence with its component and `instanceStart` kept. The result tells the
        // caller how to write: true for this occurrence only, false for a plain single event,
        // which is written whole.
        ICalComponent* component = occurrence.component.get();
        if (e_cal_util_component_has_recurrences(component) || e_cal_util_component_is_instance(component)) {
            if (!e_cal_util_component_is_instance(component)) {
                // Written as the series' start is, so that other programs match it to the occurrence.
                ICalTime* at = occurrence.instanceStart.get();
                ICalProperty* recurrenceID = i_cal_property_new_recurrenceid(at);
                // The zone's name is read from the series' DTSTART, so this must happen before
                // `move` replaces that start with a UTC one. Dates and UTC times carry no zone
                // name.
                GRef<ICalProperty> start(i_cal_component_get_first_property(component, I_CAL_DTSTART_PROPERTY));
                GRef<ICalParameter> tzid(start ? i_cal_property_get_first_parameter(start.get(), I_CAL_TZID_PARAMETER)
                                               : nullptr);
                if (tzid && !i_cal_time_is_date(at) && !i_cal_time_is_utc(at))
                    i_cal_property_take_parameter(recurrenceID,
                                                  i_cal_parameter_new_tzid(i_cal_parameter_get_tzid(tzid.get())));
                // The component takes over the property here, which is why `recurrenceID` is a
                // plain pointer.
                i_cal_component_take_property(component, recurrenceID);
            }
            // The component now stands for one occurrence. Left in place, the series' rules would
            // make the detached copy repeat as well.
            for (auto kind : {I_CAL_RRULE_PROPERTY, I_CAL_RDATE_PROPERTY, I_CAL_EXDATE_PROPERTY, I_CAL_EXRULE_PROPERTY})
                e_cal_util_component_remove_property_by_kind(component, kind, TRUE);
            return true;
        }
        return false;
    }

    void move(const CalendarMutation::Move& move) {
        Occurrence occurrence = unchanged(move.event);
        // An event the snapshot does not mark as owned is refused in the same way as a stale one;
        // `remove` does this too.
        if (!occurrence.snapshot.owned) throw InternError::staleChange();
        const bool single = pinToOccurrence(occurrence);
        ICalComponent* component = occurrence.component.get();
        // An event states its end or its duration, not both. The end is set below, so a duration
        // has to go.
        e_cal_util_component_remove_property_by_kind(component, I_CAL_DURATION_PROPERTY, TRUE);
        GRef<ICalTime> start(utcTime(move.start));
        GRef<ICalTime> end(utcTime(move.end));
        i_cal_component_set_dtstart(component, start.get());
        i_cal_component_set_dtend(component, end.get());
        GError* error = nullptr;
        // `component` is the clone kept by the expansion, so nothing has changed in the calendar
        // until this call succeeds.
        if (!e_cal_client_modify_object_sync(occurrence.client, component,
                                             single ? E_CAL_OBJ_MOD_THIS : E_CAL_OBJ_MOD_ALL, E_CAL_OPERATION_FLAG_NONE,
                                             nullptr, &error))
            throw InternStoreFailure(messageOf(error));
    }

    void remove(const InternEvent& event) {
        Occurrence occurrence = unchanged(event);
        if (!occurrence.snapshot.owned) throw InternError::staleChange();
        const bool single = pinToOccurrence(occurrence);
        // Null for a single event, which has no recurrence id. For an occurrence it names the one
        // to remove, and the rest of the series stays.
        gchar* rid = single ? e_cal_util_component_get_recurid_as_string(occurrence.component.get()) : nullptr;
        const gchar* uid = i_cal_component_get_uid(occurrence.component.get());
        GError* error = nullptr;
        const bool removed = e_cal_client_remove_object_sync(occurrence.client, uid, rid,
                                                             single ? E_CAL_OBJ_MOD_THIS : E_CAL_OBJ_MOD_ALL,
                                                             E_CAL_OPERATION_FLAG_NONE, nullptr, &error);
        // Freed before the throw below, so that a failure does not leak it.
        g_free(rid);
        if (!removed) throw InternStoreFailure(messageOf(error));
    }

    /// The occurrences of each series that the interval touches: the series' own, but for those its
    /// detached copies replace, and the detached copies at their own times.
    std::vector<Occurrence> expand(ECalClient* opened, const std::string& calendarID,
                                   const std::map<std::string, Series>& series, time_t start, time_t end,
                                   bool keepComponents) {
        // What the callback needs. It is passed to libecal as a plain pointer, so the callback
        // itself can capture nothing.
        struct Expansion {
            std::vector<Occurrence>* found;
            ECalClient* client;
            const std::string* calendarID;
            const InternCalendarIdentity* identity;
            const TimeZone* zone;
            ICalComponent* component;
            // The original starts of the detached occurrences, filled only while the master is
            // expanded.
            std::vector<Date> replaced;
            bool keepComponents;
        };
        std::vector<Occurrence> found;
        GRef<ICalTime> from(i_cal_time_new_from_timet_with_zone(start, FALSE, i_cal_timezone_get_utc_timezone()));
        GRef<ICalTime> to(i_cal_time_new_from_timet_with_zone(end, FALSE, i_cal_timezone_get_utc_timezone()));
        // Called once for each occurrence in the interval. Returning TRUE asks for the next one,
        // so a replaced occurrence is skipped without ending the series.
        const auto each = [](ICalComponent*, ICalTime* instanceStart, ICalTime* instanceEnd, gpointer data,
                             GCancellable*, GError**) -> gboolean {
            auto* into = static_cast<Expansion*>(data);
            // Starts are compared as instants, so a recurrence id in UTC matches the same moment
            // in the series' own zone.
            const Date at = instantOf(instanceStart, *into->zone);
            if (std::find(into->replaced.begin(), into->replaced.end(), at) != into->replaced.end()) return TRUE;
            Occurrence occurrence;
            occurrence.snapshot = InternICalendar::snapshot(
                nativeOf(into->component), at, instantOf(instanceEnd, *into->zone), *into->calendarID, *into->identity);
            occurrence.client = into->client;
            // The component is cloned for each occurrence, because `move` and `remove` alter
            // theirs and the series' own may serve several. Listings skip this cost.
            if (into->keepComponents) {
                occurrence.component.reset(i_cal_component_clone(into->component));
                occurrence.instanceStart.reset(i_cal_time_clone(instanceStart));
            }
            into->found->push_back(std::move(occurrence));
            return TRUE;
        };
        ICalTimezone* defaultZone = e_cal_client_get_default_timezone(opened);
        for (const auto& [uid, one] : series) {
            Expansion expansion{&found, opened,  &calendarID, &identity(calendarID),
                                &zone_, nullptr, {},          keepComponents};
            // An invitation to single occurrences has no master; its detached copies are then
            // expanded alone.
            if (one.master) {
                for (const auto& detached : one.detached)
                    if (auto replaced = replacedStart(detached.get(), opened, zone_))
                        expansion.replaced.push_back(*replaced);
                expansion.component = one.master.get();
                generate(expansion.component, from.get(), to.get(), each, &expansion, opened, defaultZone);
            }
            // Has to be emptied before the detached copies are expanded. One that was only renamed
            // still starts at the time it replaces, say 10:00, and would otherwise be skipped as
            // its own replacement.
            expansion.replaced.clear();
            for (const auto& detached : one.detached) {
                expansion.component = detached.get();
                generate(expansion.component, from.get(), to.get(), each, &expansion, opened, defaultZone);
            }
        }
        return found;
    }

    static void generate(ICalComponent* component, ICalTime* from, ICalTime* to, ECalRecurInstanceCb each,
                         gpointer data, ECalClient* opened, ICalTimezone* defaultZone) {
        // A series that fails is logged and the others go on, so one bad event does not hide a
        // whole calendar. Occurrences delivered before the failure stay in the result.
        GError* error = nullptr;
        if (!e_cal_recur_generate_instances_sync(component, from, to, each, data, e_cal_client_tzlookup_cb, opened,
                                                 defaultZone, nullptr, &error)) {
            const gchar* uid = i_cal_component_get_uid(component);
            Log::error(std::string("Occurrences of ") + (uid == nullptr ? "an event" : uid) +
                       " could not be listed: " + messageOf(error));
        }
    }

private:
    struct Client {
        GRef<ECalClient> client;
        InternCalendarIdentity identity;
    };

    // The zone in which floating times and whole dates are read.
    TimeZone zone_;
    // Asked by `reach` only when the service is neither running nor startable.
    std::function<bool()> installed_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    // This and `clients_` are touched only by work on the worker thread, so they need no lock. The
    // destructor empties both there before it stops the loop.
    GRef<ESourceRegistry> registry_;
    std::map<std::string, Client> clients_;
};

// An empty `serviceInstalled` is replaced by the default check, so `reach` always has a function
// to call.
EvolutionInternStore::EvolutionInternStore(std::shared_ptr<InternCalendarConsent> consent, TimeZone floatingZone,
                                           std::function<bool()> serviceInstalled)
    : consent_(std::move(consent)),
      worker_(std::make_unique<Worker>(std::move(floatingZone),
                                       serviceInstalled ? std::move(serviceInstalled)
                                                        : std::function<bool()>(&calendarServiceProgramsInstalled))) {}

// Stands after the definition of `Worker`, because destroying the worker needs the complete type.
EvolutionInternStore::~EvolutionInternStore() = default;

InternCalendarAccess EvolutionInternStore::access() const {
    // No answer yet and a refusal both return before the worker is asked, so the bus and the
    // registry are left alone until the user has agreed.
    const auto answer = consent_->answer();
    if (!answer) return InternCalendarAccess::notRequested;
    if (!*answer) return InternCalendarAccess::denied;
    const auto outage = worker_->run([this] { return worker_->reach(); });
    {
        // Kept for `outage()`, which may be called from another thread. The lock is taken only
        // after the worker has answered, so `outage()` never waits for the bus.
        const std::lock_guard lock(outageMutex_);
        outage_ = outage;
    }
    return outage ? InternCalendarAccess::restricted : InternCalendarAccess::fullAccess;
}

std::optional<InternCalendarOutage> EvolutionInternStore::outage() const {
    // The state found by the latest `access()` that got as far as the service; it does not look
    // again.
    const std::lock_guard lock(outageMutex_);
    return outage_;
}

void EvolutionInternStore::requestAccess(std::function<void(bool, std::exception_ptr)> done) {
    // A refusal calls `done` on the thread that brings the answer; after a yes it is called on the
    // worker thread, with true only if the service is reached. Neither case passes an exception.
    // The store must live until then, as both steps use it.
    consent_->request([this, done = std::move(done)](bool yes) {
        if (!yes) {
            done(false, nullptr);
            return;
        }
        // The answer comes on the thread that asked the user; the registry is reached on the store's own.
        worker_->post([this, done] { done(!worker_->reach(), nullptr); });
    });
}

void EvolutionInternStore::requireAccess() const {
    // Looks at the service afresh on each call. This is also what makes a new registry after the
    // service has stopped, and what the worker's functions rely on to find one.
    if (access() != InternCalendarAccess::fullAccess) throw InternError::calendarAccess();
}

std::vector<InternCalendar> EvolutionInternStore::calendars() {
    requireAccess();
    return worker_->run([this] {
        std::vector<InternCalendar> calendars;
        // Describing opens each calendar not opened before, so the first call can take noticeably
        // longer than later ones.
        for (auto& source : worker_->calendarSources())
            calendars.push_back(worker_->describe(source.get()));
        return calendars;
    });
}

std::vector<InternEvent> EvolutionInternStore::events(const DateInterval& in,
                                                      const std::optional<std::vector<std::string>>& calendarIDs) {
    requireAccess();
    return worker_->run([&] {
        auto sources = worker_->calendarSources();
        std::vector<ESource*> chosen;
        // No list means every enabled calendar, while an empty list means none. An id that is
        // unknown or disabled fails the call instead of being left out quietly. An id given twice
        // is read twice.
        if (calendarIDs) {
            for (const auto& id : *calendarIDs) {
                const auto found = std::find_if(sources.begin(), sources.end(), [&](const auto& source) {
                    return id == e_source_get_uid(source.get());
                });
                if (found != sources.end()) chosen.push_back(found->get());
            }
            if (chosen.size() < calendarIDs->size()) throw InternError::invalid("Missing calendar");
        } else {
            for (auto& source : sources)
                chosen.push_back(source.get());
        }
        std::vector<InternEvent> events;
        // An infinite or undefined bound cannot be turned into a `time_t`, so it yields no events;
        // the calendar ids have been checked by then.
        if (!in.start.isFinite() || !in.end.isFinite()) return events;
        // The interval is widened to whole seconds: 10.4 to 20.2 is asked for as 10 to 21, so
        // nothing at its edges is lost.
        const auto start = static_cast<time_t>(std::floor(in.start.unixSeconds()));
        const auto end = static_cast<time_t>(std::ceil(in.end.unixSeconds()));
        for (ESource* source : chosen)
            for (auto& occurrence : worker_->occurrences(source, start, end, false))
                events.push_back(std::move(occurrence.snapshot));
        return events;
    });
}

std::optional<InternEvent> EvolutionInternStore::event(const std::string& id) {
    requireAccess();
    return worker_->run([&]() -> std::optional<InternEvent> {
        // None for a key that cannot be parsed, a calendar that is not enabled, and an event no
        // longer at that start.
        auto found = worker_->resolve(id);
        if (!found) return std::nullopt;
        return std::move(found->snapshot);
    });
}

void EvolutionInternStore::apply(const CalendarMutation& mutation) {
    requireAccess();
    // Refused before any work is handed to the worker, so a decline leaves the calendar as it was.
    if (std::holds_alternative<CalendarMutation::Decline>(mutation.change))
        throw InternError::unsupported(declineUnsupportedMessage);
    // Finding, comparing and writing happen in one piece of work, so no other call on this store
    // comes between them. The last branch takes any remaining kind as a removal; a new kind of
    // change needs its own branch above it.
    worker_->run([&] {
        if (const auto* focus = std::get_if<CalendarMutation::Focus>(&mutation.change))
            worker_->createFocus(*focus);
        else if (const auto* move = std::get_if<CalendarMutation::Move>(&mutation.change))
            worker_->move(*move);
        else
            worker_->remove(*mutation.event());
    });
}

/// The live queries of the watched calendars and the registry's signals; used only on the worker thread.
struct EvolutionCalendarWatch::Views {
    // Borrowed from the watch, which ends the views on this worker before it destroys it.
    EvolutionInternStore::Worker* worker = nullptr;
    std::function<void()> changed;
    // Set once the registry is there. Later calls of `start` then do nothing, while a start that
    // found no registry can be tried again.
    bool started = false;
    // The running queries by calendar UID. Entries leave this map only after `stop` or by moving
    // into the new map in `follow`.
    std::map<std::string, GRef<ECalClientView>> live;
    std::vector<gulong> registrySignals;
    // The running timer, with a reference of its own, or null when no report is waiting.
    GSource* pending = nullptr;

    // Serves all three signals of a query. What changed is ignored, since the listener is only
    // told that something did.
    static void objectsChanged(ECalClientView*, gpointer, gpointer self) { static_cast<Views*>(self)->report(); }

    static void sourcesChanged(ESourceRegistry*, ESource* source, gpointer self) {
        // The registry reports address books, mail accounts and other sources too; only those with
        // a calendar part matter.
        if (!e_source_has_extension(source, E_SOURCE_EXTENSION_CALENDAR)) return;
        auto* views = static_cast<Views*>(self);
        // The queries are brought up to date first, so the listener hears of the change when a new
        // calendar is already watched.
        views->follow();
        views->report();
    }

    /// Gathers reports: the first starts a short timer, the rest join it.
    void report() {
        // The timer is not restarted by later reports, so steady changes cannot put the call off
        // for ever. After a report at 0 ms, those at 100 and 200 join it and the call comes at
        // about 250; one at 260 starts a new timer.
        if (pending != nullptr) return;
        pending = g_timeout_source_new(coalesceMilliseconds);
        g_source_set_callback(
            pending,
            [](gpointer self) -> gboolean {
                auto* views = static_cast<Views*>(self);
                // Cleared before `changed` is called, so that a report made from within that call
                // starts a new timer instead of being lost.
                g_source_unref(views->pending);
                views->pending = nullptr;
                if (views->changed) views->changed();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        // Attached to the worker's context so that it fires on that thread, where `pending` and
        // `changed` are used without a lock.
        g_source_attach(pending, worker->context());
    }

    /// A live query on every enabled writable calendar, none on calendars gone or no longer writable.
    void follow() {
        // Calendars still there move from `live` to `kept`, new ones are opened into `kept`, and
        // what remains in `live` is gone. With A and B live and B and C listed, B is carried over,
        // C is opened and A is stopped.
        std::map<std::string, GRef<ECalClientView>> kept;
        for (auto& source : worker->calendarSources()) {
            const std::string uid = e_source_get_uid(source.get());
            if (auto found = live.find(uid); found != live.end()) {
                kept[uid] = std::move(found->second);
                live.erase(found);
                continue;
            }
            ECalClient* client = worker->client(source.get());
            if (client == nullptr || e_client_is_readonly(E_CLIENT(client))) continue;
            ECalClientView* view = nullptr;
            GError* error = nullptr;
            // The query "#t" is true for every event, so any change in the calendar is reported.
            if (!e_cal_client_get_view_sync(client, "#t", &view, nullptr, &error)) {
                Log::error("Calendar " + uid + " cannot be watched: " + messageOf(error));
                continue;
            }
            // Only changes from now on: the events already there are read when the assistant asks.
            e_cal_client_view_set_flags(view, E_CAL_CLIENT_VIEW_FLAGS_NONE, nullptr);
            // Connected before the query starts, so that no report falls in between.
            for (const char* signal : {"objects-added", "objects-modified", "objects-removed"})
                g_signal_connect(view, signal, G_CALLBACK(&Views::objectsChanged), this);
            e_cal_client_view_start(view, &error);
            // A query that did not start is taken apart again by hand, as `kept` does not own it
            // yet. The calendar stays unwatched until the next `follow` tries again.
            if (error != nullptr) {
                Log::error("Calendar " + uid + " cannot be watched: " + messageOf(error));
                g_signal_handlers_disconnect_by_data(view, this);
                g_object_unref(view);
                continue;
            }
            kept[uid].reset(view);
        }
        // Must come before `live` is replaced below, which drops the last references held here.
        for (auto& [uid, view] : live)
            stop(view.get());
        live = std::move(kept);
    }

    void stop(ECalClientView* view) {
        // Disconnected first, so nothing the view still sends while stopping can reach these
        // `Views`.
        g_signal_handlers_disconnect_by_data(view, this);
        e_cal_client_view_stop(view, nullptr);
    }

    void end() {
        // Destroying the source keeps the timer from firing; the unref then gives back the
        // reference `pending` held.
        if (pending != nullptr) {
            g_source_destroy(pending);
            g_source_unref(pending);
            pending = nullptr;
        }
        // Asked for only when started, because `registry()` would otherwise make a new registry
        // merely to shut down.
        if (ESourceRegistry* registry = started ? worker->registry() : nullptr)
            for (const gulong handler : registrySignals)
                g_signal_handler_disconnect(registry, handler);
        registrySignals.clear();
        for (auto& [uid, view] : live)
            stop(view.get());
        live.clear();
        changed = nullptr;
    }
};

// The zone does not matter to the watch, which reads no event times, so UTC will do.
EvolutionCalendarWatch::EvolutionCalendarWatch()
    : worker_(std::make_unique<EvolutionInternStore::Worker>(TimeZone::utc())), views_(std::make_unique<Views>()) {
    views_->worker = worker_.get();
}

EvolutionCalendarWatch::~EvolutionCalendarWatch() {
    // Runs on the worker thread, where signals and the timer fire, so none of them can be under
    // way at the same time. It also waits for a `start` still in the queue.
    worker_->run([this] { views_->end(); });
    // Members are destroyed in reverse order, which would free `views_` while the thread still
    // runs. Ending the worker first makes sure nothing uses them any more.
    worker_.reset();
}

void EvolutionCalendarWatch::start(std::function<void()> changed) {
    // Opening the calendars can take seconds: the caller (the main thread) does not wait for it.
    worker_->post([this, changed = std::move(changed)]() mutable {
        // Only the first successful start counts: the function given to a later one is dropped.
        if (views_->started) return;
        ESourceRegistry* registry = worker_->registry();
        if (registry == nullptr) return;
        views_->started = true;
        views_->changed = std::move(changed);
        // The handlers are kept so that `end` can disconnect them. They are in place before the
        // calendars are opened, which can take a while, so that a calendar added meanwhile is
        // still noticed.
        for (const char* signal : {"source-added", "source-removed", "source-enabled", "source-disabled"})
            views_->registrySignals.push_back(
                g_signal_connect(registry, signal, G_CALLBACK(&Views::sourcesChanged), views_.get()));
        views_->follow();
    });
}

std::size_t EvolutionCalendarWatch::watchedCalendars() const {
    // Queued behind any `start` this thread posted earlier, so it counts the queries that start
    // has opened, and may wait as long as the opening takes.
    return worker_->run([this] { return views_->live.size(); });
}

} // namespace quillabode
