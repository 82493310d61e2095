// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <vector>

class QAudioFormat;

/**
 * The capture's per-buffer arithmetic: what one tap buffer becomes for the recogniser (mono, 16 kHz) and for
 * the level strip (one level). Pure functions, safe on any thread.
 */
namespace vantrel::AudioConversion {

/// The recogniser's input rate, Hz.
inline constexpr double targetSampleRate = 16000;
/// Frames per tap buffer (about 85 ms at 48 kHz).
inline constexpr int tapBufferFrames = 4096;
/// The level of silence, and the floor of every level.
inline constexpr float silenceLevel = 0.08f;

/**
 * The mean of the channels of interleaved samples in `format` (8-bit unsigned, 16- or 32-bit signed, or 32-bit
 * float), as floats in [-1, 1]. Empty for any other sample format or no channels.
 */
std::vector<float> mixToMono(const QByteArray& interleaved, const QAudioFormat& format);

/**
 * Linear interpolation at positions 0, r, 2r, … (clamped to n − 2), giving ⌊n ÷ r⌋ samples. Fewer than 2
 * input samples come back unchanged; a result shorter than one sample is empty. No state between calls.
 */
std::vector<float> resampleLinear(const std::vector<float>& samples, double ratio);

/**
 * One tap buffer as 16 kHz mono samples: mixed to mono, then resampled unless the rate is within 1 % of
 * 16 kHz. Empty for fewer than 2 frames, a rate that is not positive or an unreadable sample format.
 */
std::vector<float> toRecogniserSamples(const QByteArray& interleaved, const QAudioFormat& format);

/// The quadratic mean times 8, clamped to [0.08, 1].
float level(const std::vector<float>& samples);

} // namespace vantrel::AudioConversion
