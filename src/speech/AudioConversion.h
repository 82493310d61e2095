// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <vector>

class QAudioFormat;

/**
 * The capture's per-buffer arithmetic: one tap buffer mixed to mono for the recogniser, and its level for the
 * level strip. Pure functions, safe on any thread.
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

/// Whether input at `sampleRate` Hz is taken as 16 kHz as it is: rates within 1 % of it are.
bool passesThrough(int sampleRate);

/// The quadratic mean times 8, clamped to [0.08, 1].
float level(const std::vector<float>& samples);

} // namespace vantrel::AudioConversion
