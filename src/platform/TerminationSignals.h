// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <functional>

namespace vantrel {

/**
 * Turns the signals that end a desktop session (SIGTERM from the session or `kill`, SIGHUP from a closed
 * terminal, SIGINT from Ctrl+C) into a call on the GUI thread, so the application can save and quit the way
 * it does for Ctrl+Q instead of dying mid-note. The signal handler only writes a byte to a socket pair, the
 * one thing safe to do there. One instance per process; destroying it restores the default handling.
 */
class TerminationSignals {
public:
    /// `received` is called on `context`'s thread with the signal's number, once per signal received.
    TerminationSignals(QObject* context, std::function<void(int signalNumber)> received);
    ~TerminationSignals();

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    QPointer<QSocketNotifier> m_notifier; ///< owned by the context, deleted here when it is still alive
};

} // namespace vantrel
