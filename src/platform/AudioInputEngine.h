// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>

#include <functional>
#include <memory>

namespace vantrel {

/**
 * The platform's audio input as the microphone capture uses it: one device at a time, recorded in the device's
 * own format, its interleaved samples handed over in blocks on a thread of the engine's own.
 *
 * start() and stop() are called from one thread (the capture's). An engine is reused for every recording.
 */
class AudioInputEngine {
public:
    /// Receives each block of interleaved samples in the started format, on the engine's thread.
    using DataCallback = std::function<void(const QByteArray& block)>;

    virtual ~AudioInputEngine();

    /// The format `device` records in natively (rate, channels, sample type).
    virtual QAudioFormat inputFormat(const QAudioDevice& device) const = 0;

    /// Opens `device` in `format` and starts delivering. On failure nothing stays open and no callback runs.
    virtual Result<void> start(const QAudioDevice& device, const QAudioFormat& format, DataCallback onData) = 0;

    /// Stops delivering; no callback runs once it returns. Harmless when not started.
    virtual void stop() = 0;

    /// The engine of this platform (Qt Multimedia on the sound server).
    static std::unique_ptr<AudioInputEngine> createDefault();
};

} // namespace vantrel
