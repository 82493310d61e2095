// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel {

namespace {

// Carries a signal out of its handler as one byte through a process-wide socket pair, which a
// notifier then reads in the event loop. The constructor makes the pair before it installs the
// handlers, so they have somewhere to write from the start. The destructor restores the default
// handling before it closes the sockets.
int signalSockets[2] = {-1, -1}; // [0] written by the handler, [1] read on the GUI thread
constexpr int handledSignals[] = {SIGTERM, SIGHUP, SIGINT};

void writeSignal(int number) {
    const unsigned char byte = static_cast<unsigned char>(number);
    (void)::write(signalSockets[0], &byte, 1);
}

} // namespace

TerminationSignals::TerminationSignals(QObject* context, std::function<void(int signalNumber)> received) {
    // On failure no handler is installed, and the destructor finds -1 and has nothing to undo.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0)
        return;
    m_notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, context);
    QObject::connect(m_notifier, &QSocketNotifier::activated, context, [received = std::move(received)] {
        unsigned char byte = 0;
        // One byte per activation is enough: bytes still waiting keep the socket readable, so the
        // notifier fires again.
        if (::read(signalSockets[1], &byte, 1) == 1)
            received(int(byte));
    });
    struct sigaction action = {};
    action.sa_handler = writeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : handledSignals)
        ::sigaction(number, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    if (signalSockets[0] < 0)
        return;
    // Null when the context has already destroyed the notifier; deleting null does nothing.
    delete m_notifier.data();
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    for (int number : handledSignals)
        ::sigaction(number, &action, nullptr);
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets[0] = signalSockets[1] = -1;
}

} // namespace vantrel
