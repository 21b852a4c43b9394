/*
 * Turns Qt's application-state and screen signals into two events and hands each to the handlers
 * registered for it, in the order they were registered.
 */
#include "Platform/QtApplicationActivity.hpp"

#include <QGuiApplication>
#include <QScreen>

namespace quillabode {

QtApplicationActivity::QtApplicationActivity() {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Inactive, hidden and suspended all count, so going from inactive to hidden notifies
        // twice.
        if (state != Qt::ApplicationActive) notify(Event::resignedActive);
    });
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        notify(Event::screensChanged);
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] { notify(Event::screensChanged); });
    // Screens already present send no screenAdded, so they are watched from here.
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
}

void QtApplicationActivity::watch(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, [this] { notify(Event::screensChanged); });
    connect(screen, &QScreen::availableGeometryChanged, this, [this] { notify(Event::screensChanged); });
}

int QtApplicationActivity::observe(Event event, std::function<void()> handler) {
    // Ids are not reused after removal, which notify relies on.
    const int id = nextID_++;
    observers_.emplace(id, std::make_pair(event, std::move(handler)));
    return id;
}

void QtApplicationActivity::removeObserver(int id) { observers_.erase(id); }

void QtApplicationActivity::notify(Event event) {
    // A handler may remove observers: walk a copy.
    auto observers = observers_;
    // Checking the live map skips an observer that an earlier handler removed; one added meanwhile
    // waits for the next event.
    for (auto& [id, entry] : observers)
        if (entry.first == event && observers_.count(id)) entry.second();
}

} // namespace quillabode
