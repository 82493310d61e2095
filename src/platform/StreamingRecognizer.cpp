// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/StreamingRecognizer.h"

#include "platform/AudioResampler.h"
#include "platform/ParakeetRecognizer.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vantrel {

namespace {

constexpr double rate = ParakeetRecognizer::sampleRate;
// Below one analysis window the encoder sees nothing.
constexpr size_t shortestPass = 400;

size_t toSamples(double seconds) { return size_t(std::llround(std::max(0.0, seconds) * rate)); }

} // namespace

Result<std::unique_ptr<StreamingRecognizer>> StreamingRecognizer::create(std::shared_ptr<const ParakeetModel> model,
                                                                          UpdateHandler onUpdate, Policy policy) {
    auto recognizer = ParakeetRecognizer::create(std::move(model));
    if (!recognizer)
        return recognizer.error();
    return std::unique_ptr<StreamingRecognizer>(
        new StreamingRecognizer(std::move(recognizer).value(), std::move(onUpdate), policy));
}

StreamingRecognizer::StreamingRecognizer(std::unique_ptr<ParakeetRecognizer> recognizer, UpdateHandler onUpdate,
                                         Policy policy)
    : m_recognizer(std::move(recognizer)), m_onUpdate(std::move(onUpdate)), m_policy(policy),
      m_worker([this] { run(); }) {}

StreamingRecognizer::~StreamingRecognizer() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_worker.join();
}

void StreamingRecognizer::append(const float* samples, size_t count, double sampleRate) {
    if (count == 0 || sampleRate <= 0)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_finishing)
            return;
        if (sampleRate == rate) {
            m_incoming.insert(m_incoming.end(), samples, samples + count);
        } else {
            const int inputRate = int(std::lround(sampleRate));
            if (!m_resampler || m_resampler->inputRate() != inputRate) {
                flushResampler();
                m_resampler = AudioResampler::create(inputRate, int(rate));
                if (!m_resampler)
                    return;
            }
            const std::vector<float> converted = m_resampler->convert(samples, count);
            m_incoming.insert(m_incoming.end(), converted.begin(), converted.end());
        }
    }
    m_wake.notify_all();
}

void StreamingRecognizer::finish(FinishHandler onFinished) {
    {
        std::lock_guard lock(m_mutex);
        if (m_finishing)
            return;
        m_finishing = true;
        m_onFinished = std::move(onFinished);
        flushResampler();
    }
    m_wake.notify_all();
}

void StreamingRecognizer::flushResampler() {
    if (!m_resampler)
        return;
    const std::vector<float> tail = m_resampler->flush();
    m_incoming.insert(m_incoming.end(), tail.begin(), tail.end());
}

void StreamingRecognizer::run() {
    const size_t hopSamples = std::max<size_t>(1, toSamples(m_policy.hop));
    const size_t catchUpSamples = std::max(hopSamples, toSamples(m_policy.catchUp));
    std::optional<Error> failure;
    for (;;) {
        bool finishing = false;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] {
                return m_stop || m_finishing || m_audio.size() + m_incoming.size() - m_recognizedUpTo >= hopSamples;
            });
            if (m_stop)
                return;
            m_audio.insert(m_audio.end(), m_incoming.begin(), m_incoming.end());
            m_incoming.clear();
            finishing = m_finishing;
        }
        // Hop by hop while the worker keeps up; at finish, the hops still due and then the rest at once.
        for (bool more = true; more && !failure;) {
            const size_t waiting = m_audio.size() - m_recognizedUpTo;
            size_t end = m_recognizedUpTo + hopSamples;
            if (waiting > catchUpSamples)
                end = m_audio.size();
            more = finishing && waiting >= hopSamples;
            const bool last = finishing && !more;
            if (!last && waiting < hopSamples)
                break;
            if (Result<void> pass = recognizeWindow(last ? m_audio.size() : end, last); !pass) {
                if (m_stop)
                    return;
                failure = pass.error();
            }
            if (!finishing)
                break;
        }
        if (finishing) {
            FinishHandler onFinished;
            {
                std::lock_guard lock(m_mutex);
                onFinished = std::move(m_onFinished);
            }
            if (onFinished)
                onFinished(failure ? Result<QString>(*failure) : Result<QString>(m_confirmedText));
            return;
        }
    }
}

Result<void> StreamingRecognizer::recognizeWindow(size_t end, bool finishing) {
    m_recognizedUpTo = end;
    if (end - m_windowStart < shortestPass)
        return {};
    const std::vector<float> window(m_audio.begin() + long(m_windowStart), m_audio.begin() + long(end));
    auto result = m_recognizer->recognize(window, &m_stop);
    if (!result)
        return result.error();
    std::vector<TokenTiming> tokens = std::move(result).value().tokens;
    const double offset = double(m_windowStart) / rate;
    for (TokenTiming& token : tokens) {
        token.startTime += offset;
        token.endTime += offset;
    }

    if (finishing) {
        confirm(std::move(tokens), double(end) / rate);
        return {};
    }

    const double windowSeconds = double(end - m_windowStart) / rate;
    const double cut = double(end) / rate - m_policy.rightContext;
    // Confirm up to a word boundary, unless the window has grown too long to wait for one.
    const bool forced = windowSeconds > m_policy.maxWindow;
    size_t confirmCount = 0;
    for (size_t i = 0; i < tokens.size() && tokens[i].endTime <= cut; ++i) {
        const bool atBoundary = i + 1 < tokens.size() && tokens[i + 1].isWordStart;
        if (atBoundary || forced)
            confirmCount = i + 1;
    }
    std::vector<TokenTiming> pending(tokens.begin() + long(confirmCount), tokens.end());
    if (confirmCount > 0) {
        const double resumeAt = tokens[confirmCount - 1].endTime;
        tokens.resize(confirmCount);
        confirm(std::move(tokens), resumeAt);
    } else if (tokens.empty() && windowSeconds > m_policy.rightContext) {
        // Nothing recognised in the old part of the window: drop it from later passes.
        m_windowStart = std::max(m_windowStart, toSamples(cut));
    }

    const QString partial = textOfTokens(pending);
    if (partial != m_lastPartial) {
        m_lastPartial = partial;
        m_onUpdate({.text = partial, .isConfirmed = false, .confidence = meanConfidence(pending), .tokens = pending});
    }
    return {};
}

void StreamingRecognizer::confirm(std::vector<TokenTiming> tokens, double resumeAt) {
    m_windowStart = std::clamp(toSamples(resumeAt), m_windowStart, m_recognizedUpTo);
    if (tokens.empty())
        return;
    StreamingUpdate update{.text = textOfTokens(tokens), .isConfirmed = true, .confidence = meanConfidence(tokens),
                           .tokens = std::move(tokens)};
    m_confirmedText += (m_confirmedText.isEmpty() ? QString() : QStringLiteral(" ")) + update.text;
    m_lastPartial.clear();
    m_onUpdate(update);
}

} // namespace vantrel
