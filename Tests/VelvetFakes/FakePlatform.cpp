#include "FakePlatform.hpp"

namespace quillabode::testing {

namespace {

const char* name(SystemEvent event) {
    switch (event) {
    case SystemEvent::didWake: return "didWake";
    case SystemEvent::willSleep: return "willSleep";
    case SystemEvent::sessionDidResignActive: return "sessionDidResignActive";
    case SystemEvent::screenIsLocked: return "screenIsLocked";
    case SystemEvent::screenParametersChanged: return "screenParametersChanged";
    }
    return "?";
}

} // namespace

void FakeSystemEvents::observe(SystemEvent event, Handler handler) {
    log_.add(std::string("observe:") + name(event));
    handlers_[event].push_back(std::move(handler));
}

void FakeSystemEvents::observeBackingChanges(BackingHandler handler) {
    log_.add("observe:backing");
    backingHandlers_.push_back(std::move(handler));
}

void FakeSystemEvents::send(SystemEvent event) {
    // With no observer this runs nothing. A handler must not observe the same event from inside
    // the loop, since growing the vector would invalidate the iteration.
    for (const auto& handler : handlers_[event])
        handler();
}

void FakeSystemEvents::sendBackingChange(QWindow* window) {
    for (const auto& handler : backingHandlers_)
        handler(window);
}

void FakeStatusItem::setIcon(const QIcon& value) {
    icon = value;
    log_.add("statusItem.icon");
}

std::vector<std::string> FakeStatusItem::menuTitles() const {
    std::vector<std::string> titles;
    for (const QAction* action : menu_.actions())
        titles.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    return titles;
}

std::unique_ptr<StatusItem> FakeStatusBar::makeStatusItem() {
    log_.add("statusItem.create");
    auto made = std::make_unique<FakeStatusItem>(log_);
    // Usable only while the caller keeps the returned item; making another replaces it.
    item = made.get();
    return made;
}

} // namespace quillabode::testing
