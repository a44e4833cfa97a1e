#include "core/tools/termination_signals.h"

#include <QPointer>

#ifndef Q_OS_WIN
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace loudwise::tools {

#ifdef Q_OS_WIN

void watch_termination_signals(QObject* context, std::function<void(int)> on_signal) {
    (void)context;
    (void)on_signal;
}

#else

namespace {

// A signal handler may only write to a descriptor: the other end wakes the event loop.
int signal_pipe[2] = {-1, -1};

extern "C" void forward_signal(int signal) {
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signal_pipe[0], &number, 1);
}

struct Watch {
    QPointer<QObject> context;
    std::function<void(int)> on_signal;
    QPointer<QSocketNotifier> notifier;  // goes with its context
};

Watch& watch() {
    static Watch w;
    return w;
}

}  // namespace

void watch_termination_signals(QObject* context, std::function<void(int)> on_signal) {
    Watch& w = watch();
    w.context = context;
    w.on_signal = std::move(on_signal);
    if (signal_pipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signal_pipe) != 0) return;
        struct sigaction action {};
        action.sa_handler = forward_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
    }
    delete w.notifier.data();
    w.notifier = new QSocketNotifier(signal_pipe[1], QSocketNotifier::Read, context);
    QObject::connect(w.notifier, &QSocketNotifier::activated, [] {
        unsigned char number = 0;
        if (::read(signal_pipe[1], &number, 1) != 1) return;
        Watch& current = watch();
        if (current.context && current.on_signal) current.on_signal(number);
    });
}

#endif

}  // namespace loudwise::tools
