// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/KeyringWorker.h"

#include "core/Async.h"

#include <QCoreApplication>

namespace vantrel {

KeyringWorker& KeyringWorker::instance() {
    // Kept to the end of the process: work posted after the thread stopped is simply never run, and every
    // waiting caller has its own time-out.
    static KeyringWorker* worker = new KeyringWorker;
    return *worker;
}

KeyringWorker::KeyringWorker() {
    m_thread.setObjectName(QStringLiteral("keyring"));
    m_context.moveToThread(&m_thread);
    m_thread.start();
    // The thread must end before Qt does.
    qAddPostRoutine([] {
        instance().m_thread.quit();
        instance().m_thread.wait();
    });
}

void KeyringWorker::post(std::function<void()> work) { postTo(&m_context, std::move(work)); }

} // namespace vantrel
