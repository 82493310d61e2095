// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/AudioInputEngine.h"

#include <QThread>

#include <memory>

class QAudioSource;
class QIODevice;

namespace vantrel {

/**
 * AudioInputEngine on Qt Multimedia: a QAudioSource in push mode on a thread of its own, so reading the
 * device never waits for the GUI thread. start() and stop() block until the worker thread has done them.
 */
class QtAudioInputEngine final : public AudioInputEngine {
public:
    QtAudioInputEngine();
    ~QtAudioInputEngine() override;

    QAudioFormat inputFormat(const QAudioDevice& device) const override;
    Result<void> start(const QAudioDevice& device, const QAudioFormat& format, DataCallback onData) override;
    void stop() override;

private:
    void runOnWorker(const std::function<void()>& work);
    void closeSource(); // worker thread

    QThread m_thread;
    QObject* m_worker = nullptr;            // lives on m_thread
    std::unique_ptr<QAudioSource> m_source; // touched on m_thread only
    QIODevice* m_input = nullptr;           // owned by m_source
};

} // namespace vantrel
