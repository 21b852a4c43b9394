#pragma once

#include <QObject>

class QSocketNotifier;

namespace quillabode {

/// Turns SIGTERM, SIGINT and SIGHUP into an orderly quit of the event loop, so that logout runs
/// the same quit steps as the menu's Quit.
class QuitSignals final : public QObject {
    Q_OBJECT
public:
    /// Blocks the quit signals in the calling thread; call first in main, before any thread starts,
    /// so that every later thread inherits the mask and no signal ends the process by default.
    static void blockEarly();

    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    void quitRequested(int signalNumber);

private:
    void readSignal();
    int descriptor_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace quillabode
