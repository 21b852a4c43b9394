/*
 * Receives termination signals as reads in the event loop rather than in a signal handler. The
 * signals must be blocked first, or they would take their default action instead of waiting for
 * the descriptor. A notifier on that descriptor then triggers the read that emits the quit
 * request.
 */
#include "Platform/QuitSignals.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace quillabode {

namespace {

sigset_t quitMask() {
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGHUP);
    return mask;
}

} // namespace

void QuitSignals::blockEarly() {
    const sigset_t mask = quitMask();
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
    // A peer that closes a pipe must give us an error, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
}

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    blockEarly();
    const sigset_t mask = quitMask();
    descriptor_ = ::signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
    if (descriptor_ < 0) return;
    notifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::readSignal);
}

QuitSignals::~QuitSignals() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

void QuitSignals::readSignal() {
    signalfd_siginfo info{};
    // One activation can cover several signals, so this reads until the non-blocking descriptor
    // has no more.
    while (::read(descriptor_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        emit quitRequested(static_cast<int>(info.ssi_signo));
    }
}

} // namespace quillabode
