#pragma once

#include "Platform/ApplicationActivity.hpp"

#include <QObject>

#include <map>

class QScreen;

namespace quillabode {

/// The application's state and its screens as Qt reports them; a screen added, removed, moved or resized is one
/// change of the screens.
class QtApplicationActivity final : public QObject, public ApplicationActivity {
public:
    QtApplicationActivity();
    int observe(Event event, std::function<void()> handler) override;
    void removeObserver(int id) override;

private:
    void watch(QScreen* screen);
    void notify(Event event);

    std::map<int, std::pair<Event, std::function<void()>>> observers_;
    int nextID_ = 1;
};

} // namespace quillabode
