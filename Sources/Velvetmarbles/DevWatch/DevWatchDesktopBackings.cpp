/*
 * Reads running applications from X11 window properties and the online state from Qt's network
 * information. The X11 constructor finds the connection, the root window and the client list's
 * atom, then listens for changes of that list; without a connection every later call returns
 * early. Listing and quitting both go through the same window scan, which asks the server afresh
 * each time, so no list is cached between calls. On the network side, starting and cancelling
 * share a token: replacing it silences callbacks that are already queued.
 */
#include "DevWatch/DevWatchDesktopBackings.hpp"

#include "DevWatch/DevWatchNetworkSampler.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QNetworkInformation>
#include <QPointer>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

namespace quillabode {

namespace {

// Null without an application object or when Qt does not run on X11; the constructor then leaves
// its connection unset.
xcb_connection_t* x11Connection() {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// xcb hands out replies allocated with malloc, so they go back through free. The struct owns its
// reply and must not be copied, or the reply would be freed twice.
struct Reply {
    xcb_get_property_reply_t* reply = nullptr;
    ~Reply() { std::free(reply); }
};

// Property values are bounded: a window list of 64k windows, a class of 4 KiB, an icon of 1 MiB.
std::vector<std::uint32_t> cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                     std::uint32_t maxLongs) {
    Reply r;
    // With no place given for an error, xcb drops it and returns null, so a window that closed in
    // the meantime simply yields no values. Each call waits for the server's answer.
    r.reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, maxLongs), nullptr);
    std::vector<std::uint32_t> values;
    // A property that does not exist comes back with format 0 and ends here too.
    if (!r.reply || r.reply->format != 32) return values;
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(r.reply));
    // The length is in bytes, and a format 32 item takes four of them in the reply: 12 bytes are 3
    // values.
    const int count = xcb_get_property_value_length(r.reply) / 4;
    values.assign(data, data + count);
    return values;
}

std::string text(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    Reply r;
    // The limit counts 32-bit units, so 1024 reads at most 4096 bytes and a longer text is cut.
    // The result may hold NUL bytes inside it.
    r.reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr);
    if (!r.reply || r.reply->format != 8) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(r.reply)),
                       static_cast<std::size_t>(xcb_get_property_value_length(r.reply)));
}

QImage iconOf(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    const auto data = cardinals(c, window, property, XCB_ATOM_CARDINAL, 262144);
    // Entries of width, height and pixels; the one nearest 16 points wide.
    QImage best;
    std::size_t at = 0;
    while (at + 2 <= data.size()) {
        const std::uint32_t w = data[at];
        const std::uint32_t h = data[at + 1];
        // A bad entry ends the walk, since its size is what leads to the next one; the best image
        // found before it is still returned. This also covers a last entry cut off by the read
        // limit. The 1024 bounds keep the product at 1048576 at most.
        if (w == 0 || h == 0 || w > 1024 || h > 1024 || at + 2 + std::size_t(w) * h > data.size()) break;
        // Strictly nearer wins, so of two equally near sizes the earlier stays. With widths 48, 16
        // and 32 the distances are 32, 0 and 16, and the 16 wide image is kept.
        if (best.isNull() || std::abs(int(w) - 16) < std::abs(best.width() - 16)) {
            QImage image(int(w), int(h), QImage::Format_ARGB32);
            for (std::uint32_t y = 0; y < h; ++y)
                std::memcpy(image.scanLine(int(y)), &data[at + 2 + std::size_t(y) * w], std::size_t(w) * 4);
            best = image;
        }
        // Steps over the two size values and the pixels: a 16 by 16 entry at 0 is followed by one
        // at 258.
        at += 2 + std::size_t(w) * h;
    }
    return best;
}

} // namespace

X11RunningApps::X11RunningApps(std::shared_ptr<const DevWatchProbe> probe) : probe_(std::move(probe)) {
    auto* c = x11Connection();
    if (!c) return;
    connection_ = c;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    clientListAtom_ = atom("_NET_CLIENT_LIST");
    // Hear of windows coming and going; Qt's own interest in the root window is kept.
    auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root_), nullptr);
    // Setting an event mask replaces the one this client had on the window, so the present bits
    // are read first and carried over.
    const std::uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    std::free(attributes);
    xcb_change_window_attributes(c, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    // Installed only with a connection, the same condition under which the destructor removes it.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11RunningApps::~X11RunningApps() {
    // The application object may already be gone when this one is destroyed late in shutdown.
    if (connection_ && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

std::uint32_t X11RunningApps::atom(const char* name) {
    auto* c = static_cast<xcb_connection_t*>(connection_);
    // The 0 asks the server to create the atom if no client has named it yet, so a missing name is
    // no failure. XCB_ATOM_NONE comes back only when there is no reply.
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const std::uint32_t value = reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

bool X11RunningApps::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client with SendEvent; masking it off leaves the
    // event's type.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
    // The callback is copied into the timer, so it still runs if the member is replaced before
    // then.
    if (notify->window == root_ && notify->atom == clientListAtom_ && onChange) {
        // After the event: the list may be read and the panel rebuilt safely.
        QTimer::singleShot(0, QCoreApplication::instance(), [change = onChange] { change(); });
    }
    // Returning false passes the event on, as Qt needs it as well.
    return false;
}

// Keeps the order of the client list. Windows that close during the scan have empty properties and
// drop out at the process check.
std::vector<X11RunningApps::Window> X11RunningApps::windows() {
    std::vector<Window> result;
    auto* c = static_cast<xcb_connection_t*>(connection_);
    if (!c) return result;
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    const xcb_atom_t typeAtom = atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t normalAtom = atom("_NET_WM_WINDOW_TYPE_NORMAL");
    const xcb_atom_t stateAtom = atom("_NET_WM_STATE");
    const xcb_atom_t skipAtom = atom("_NET_WM_STATE_SKIP_TASKBAR");
    for (const std::uint32_t id : cardinals(c, root_, clientListAtom_, XCB_ATOM_WINDOW, 65536)) {
        const auto pids = cardinals(c, id, pidAtom, XCB_ATOM_CARDINAL, 1);
        // A window without a usable process number cannot be grouped or matched for quitting. The
        // upper bound keeps the cast to a signed number from turning negative.
        if (pids.empty() || pids[0] == 0 || pids[0] > 0x7fffffff) continue;
        // A window may name several types; the normal one counts wherever it stands among them.
        const auto types = cardinals(c, id, typeAtom, XCB_ATOM_ATOM, 64);
        const auto states = cardinals(c, id, stateAtom, XCB_ATOM_ATOM, 64);
        // A managed window without a type is a normal one.
        const bool normal = (types.empty() || std::find(types.begin(), types.end(), normalAtom) != types.end()) &&
                            std::find(states.begin(), states.end(), skipAtom) == states.end();
        result.push_back({id, std::int32_t(pids[0]), normal});
    }
    return result;
}

// Makes one entry for each process, in the order of its first window. That window supplies the
// icon and the fallback name; later ones can only mark the application as regular.
std::vector<DevWatchRunningApplication> X11RunningApps::list() {
    std::vector<DevWatchRunningApplication> apps;
    auto* c = static_cast<xcb_connection_t*>(connection_);
    if (!c) return apps;
    const xcb_atom_t iconAtom = atom("_NET_WM_ICON");
    // Holds places in the result rather than pointers, which would break when the vector grows.
    std::map<std::int32_t, std::size_t> byPID;
    for (const auto& window : windows()) {
        auto found = byPID.find(window.pid);
        if (found == byPID.end()) {
            DevWatchRunningApplication app;
            app.pid = window.pid;
            std::error_code error;
            const auto executable =
                std::filesystem::read_symlink("/proc/" + std::to_string(window.pid) + "/exe", error);
            // The link cannot be read for a process that has ended or that the system shields from
            // this user; such an application has no path and is named by its window class alone.
            if (!error) {
                app.bundlePath = executable.string();
                if (const auto* installed = probe_->desktopApps())
                    if (const auto name = installed->appName(executable.string())) app.localizedName = *name;
            }
            if (!app.localizedName) {
                // WM_CLASS holds the instance and then the class, each ending in NUL.
                const std::string wmClass = text(c, window.id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
                const auto split = wmClass.find('\0');
                // For "code", NUL, "Code", NUL the split is at 4, the rest is "Code" with its NUL,
                // and the cut below leaves "Code". A text with nothing after the first NUL gives
                // no name.
                if (split != std::string::npos && split + 1 < wmClass.size()) {
                    std::string className = wmClass.substr(split + 1);
                    if (const auto end = className.find('\0'); end != std::string::npos) className.resize(end);
                    if (!className.empty()) app.localizedName = className;
                }
            }
            app.icon = iconOf(c, window.id, iconAtom);
            byPID.emplace(window.pid, apps.size());
            apps.push_back(std::move(app));
            found = byPID.find(window.pid);
        }
        // One normal window is enough, whatever the process's other windows are.
        if (window.normal) apps[found->second].regular = true;
    }
    return apps;
}

// Only asks: true means that a request went out to at least one window of the process, not that
// anything closed. A program may still keep its window open.
bool X11RunningApps::terminate(std::int32_t pid) {
    auto* c = static_cast<xcb_connection_t*>(connection_);
    if (!c) return false;
    const xcb_atom_t closeAtom = atom("_NET_CLOSE_WINDOW");
    const xcb_atom_t protocolsAtom = atom("WM_PROTOCOLS");
    const xcb_atom_t deleteAtom = atom("WM_DELETE_WINDOW");
    // A window manager that follows the EWMH standard sets this property on the root, so its
    // presence decides who is asked to close the windows.
    const bool managed = !cardinals(c, root_, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 1).empty();
    bool asked = false;
    for (const auto& window : windows()) {
        if (window.pid != pid) continue;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        if (managed) {
            // Source 2: a pager or task list, which the window manager honours as the user's own request.
            event.window = window.id;
            event.type = closeAtom;
            event.data.data32[0] = XCB_CURRENT_TIME;
            event.data.data32[1] = 2;
            // Sent to the root with the masks a window manager listens for, while the event's
            // window field names the window to close.
            xcb_send_event(c, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&event));
        } else {
            event.window = window.id;
            event.type = protocolsAtom;
            event.data.data32[0] = deleteAtom;
            event.data.data32[1] = XCB_CURRENT_TIME;
            // With an empty mask the event goes to the client that created the window, which is
            // the program itself.
            xcb_send_event(c, 0, window.id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        }
        asked = true;
    }
    // The events above are only queued until this flush.
    xcb_flush(c);
    return asked;
}

// Starting again first drops the earlier subscription, so one callback at most is served. Without
// a usable backend it returns and the callback is not run.
void QtDevWatchNetwork::start(std::function<void(bool online)> update) {
    cancel();
    if (!QNetworkInformation::instance() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    auto* information = QNetworkInformation::instance();
    if (!information) return;
    // The timer below is not among the stored connections and cannot be disconnected; the token
    // tells it, and any late signal, that the watch was cancelled or destroyed.
    const std::weak_ptr<int> alive = generation_;
    auto report = [alive, update](QNetworkInformation::Reachability reachability) {
        if (alive.expired() || reachability == QNetworkInformation::Reachability::Unknown) return;
        // Reaching only the local network or site counts as offline; an unknown state was dropped
        // above and reports nothing.
        update(reachability == QNetworkInformation::Reachability::Online);
    };
    connections_.push_back(
        QObject::connect(information, &QNetworkInformation::reachabilityChanged, QCoreApplication::instance(), report));
    // The current state arrives after the start, as a change would.
    QTimer::singleShot(0, QCoreApplication::instance(), [report, information = QPointer(information)] {
        if (information) report(information->reachability());
    });
}

void QtDevWatchNetwork::cancel() {
    for (const auto& connection : connections_)
        QObject::disconnect(connection);
    connections_.clear();
    // Releasing the old token expires the weak pointers held by earlier reports.
    generation_ = std::make_shared<int>(0);
}

std::optional<DevWatchNetworkSample> QtDevWatchNetwork::sample() { return DevWatchNetworkSampler::sample(); }

} // namespace quillabode
