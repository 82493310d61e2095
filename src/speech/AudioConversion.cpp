// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/AudioConversion.h"

#include <QAudioFormat>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantrel::AudioConversion {

namespace {

// Turns raw interleaved bytes into mono floats and measures their loudness. mixToMono() walks the
// bytes sample by sample, scales each through normalizedSample() and averages the channels of a
// frame; level() then works on such floats. Samples are read with memcpy because a byte buffer
// need not be aligned for the sample type.
template <class Sample>
Sample readSample(const char* bytes) {
    Sample value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

float normalizedSample(const char* bytes, QAudioFormat::SampleFormat format) {
    switch (format) {
    case QAudioFormat::UInt8:
        // Unsigned samples are centred on 128: 0 gives -1, 128 gives 0 and 255 gives about 0.992.
        return (static_cast<float>(readSample<quint8>(bytes)) - 128.0f) / 128.0f;
    case QAudioFormat::Int16:
        return static_cast<float>(readSample<qint16>(bytes)) / 32768.0f;
    case QAudioFormat::Int32:
        // Divided as a double, since a float cannot hold all 32 bits of the sample.
        return static_cast<float>(static_cast<double>(readSample<qint32>(bytes)) / 2147483648.0);
    case QAudioFormat::Float:
        return readSample<float>(bytes);
    case QAudioFormat::Unknown:
    case QAudioFormat::NSampleFormats:
        break;
    }
    return 0;
}

} // namespace

std::vector<float> mixToMono(const QByteArray& interleaved, const QAudioFormat& format) {
    const int channels = format.channelCount();
    const int bytesPerSample = format.bytesPerSample();
    if (channels < 1 || bytesPerSample == 0 || format.sampleFormat() == QAudioFormat::Unknown)
        return {};
    // The division drops an incomplete last frame: 10 bytes of 16-bit stereo make 2 frames and the
    // last 2 bytes are ignored.
    const qsizetype frames = interleaved.size() / (qsizetype(bytesPerSample) * channels);
    std::vector<float> mono(size_t(frames), 0.0f);
    const char* frame = interleaved.constData();
    for (float& out : mono) {
        // Channels are summed in order and then divided, as a per-channel vector add and divide would.
        float sum = 0;
        for (int channel = 0; channel < channels; ++channel, frame += bytesPerSample)
            sum += normalizedSample(frame, format.sampleFormat());
        out = sum / static_cast<float>(channels);
    }
    return mono;
}

// targetSampleRate is a double, so the quotient keeps its fraction: 16100 is off by 0.00625 and
// passes, 44100 does not.
bool passesThrough(int sampleRate) { return std::abs(sampleRate / targetSampleRate - 1.0) < 0.01; }

float level(const std::vector<float>& samples) {
    if (samples.empty())
        return silenceLevel;
    float sumOfSquares = 0;
    for (float sample : samples)
        sumOfSquares += sample * sample;
    const float rms = std::sqrt(sumOfSquares / static_cast<float>(samples.size()));
    // An rms of 0.05 gives 0.4; from 0.125 up the level stays at 1, and below 0.01 it stays at the
    // floor.
    return std::clamp(rms * 8.0f, silenceLevel, 1.0f);
}

} // namespace vantrel::AudioConversion
