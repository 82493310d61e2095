// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/AudioInputEngine.h"

#include <QMediaDevices>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace vantrel::test {

/// What a test microphone records: 16 kHz mono float, the recogniser's own format.
inline QAudioFormat speechFormat() {
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    return format;
}

/**
 * The audio device of a test: plays prepared 16 kHz mono speech, then silence, from a thread of its own in
 * blocks of 4,096 frames, a little faster than real time. Everything above it is the real capture.
 */
class SpeechInputEngine : public AudioInputEngine {
public:
    explicit SpeechInputEngine(std::vector<float> speech) : m_speech(std::move(speech)) {}
    ~SpeechInputEngine() override { stop(); }

    /// Samples handed out so far.
    size_t played() const { return m_position; }
    size_t length() const { return m_speech.size(); }

    QAudioFormat inputFormat(const QAudioDevice&) const override { return speechFormat(); }

    Result<void> start(const QAudioDevice&, const QAudioFormat&, DataCallback onData) override {
        stop();
        m_running = true;
        m_thread = std::thread([this, onData = std::move(onData)] {
            constexpr size_t block = 4096;
            while (m_running) {
                std::vector<float> samples(block, 0.0f);
                for (size_t i = 0; i < block && m_position < m_speech.size(); ++i)
                    samples[i] = m_speech[m_position++];
                onData(QByteArray(reinterpret_cast<const char*>(samples.data()), qsizetype(block * sizeof(float))));
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        return {};
    }

    void stop() override {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::vector<float> m_speech;
    std::atomic<size_t> m_position = 0;
    std::atomic_bool m_running = false;
    std::thread m_thread;
};

} // namespace vantrel::test
