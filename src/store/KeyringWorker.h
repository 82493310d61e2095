// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QThread>

#include <functional>

namespace vantrel {

/**
 * The one thread that talks to the desktop keyring. Keyring jobs are made, run and finished there, in that
 * thread's own event loop, so no caller ever spins a loop of its own and nothing half-done on the GUI thread
 * can be re-entered while the keyring answers.
 *
 * Made on first use; its thread stops when the application object is destroyed. post() may be called from any thread.
 */
class KeyringWorker {
public:
    static KeyringWorker& instance();

    /// Runs `work` on the keyring thread, after everything posted before it.
    void post(std::function<void()> work);
    /// The object that lives on the keyring thread: the context of the jobs and their timers.
    QObject* context() { return &m_context; }
    bool isCurrentThread() const { return QThread::currentThread() == &m_thread; }

private:
    KeyringWorker();

    QThread m_thread;
    QObject m_context;
};

} // namespace vantrel
