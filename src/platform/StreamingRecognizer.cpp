// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/StreamingRecognizer.h"

#include "platform/AudioResampler.h"
#include "platform/ParakeetRecognizer.h"
#include "platform/TokenSplit.h"
#include "platform/VoiceActivityDetector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace vantrel {

namespace {

// Turns queued audio into confirmed and partial text on one worker thread. Callers queue samples
// under m_mutex; run() swaps the whole queue out and take() appends it to the window, where
// advance() judges it frame by frame. follow() then chooses between waiting, a chunk pass, a pass
// over a settled silence and the end of the utterance, and decode() runs the pass and splits its
// tokens. Positions are absolute sample indices, so m_audioStart + m_audio.size() stays the end of
// the audio heard even after old samples are dropped.
constexpr double rate = ParakeetRecognizer::sampleRate;
constexpr size_t frame = VoiceActivityDetector::frameSamples;
// Below one analysis window the encoder sees nothing.
constexpr size_t shortestPass = 400;

// Negative times clamp to 0, so callers may subtract a context from an early position. Rounding
// rather than truncating makes toSamples(seconds(n)) give n back, which matters because
// m_confirmedUntil is kept in seconds.
size_t toSamples(double seconds) { return size_t(std::llround(std::max(0.0, seconds) * rate)); }

QString secondsText(double seconds) { return QString::number(seconds, 'f', 1); }

} // namespace

Result<std::unique_ptr<StreamingRecognizer>> StreamingRecognizer::create(std::shared_ptr<const ParakeetModel> model,
                                                                         UpdateHandler onUpdate,
                                                                         FailureHandler onFailure, Policy policy) {
    auto created = ParakeetRecognizer::create(std::move(model));
    if (!created)
        return created.error();
    // Shared because std::function needs a copyable callable; the lambda's copy keeps the
    // recognizer alive as long as m_pass.
    std::shared_ptr<ParakeetRecognizer> recognizer = std::move(created).value();
    Pass pass = [recognizer](const std::vector<float>& samples, double, const std::atomic_bool* abort) {
        return recognizer->recognize(samples, abort);
    };
    return create(std::move(pass), std::move(onUpdate), std::move(onFailure), policy);
}

Result<std::unique_ptr<StreamingRecognizer>> StreamingRecognizer::create(Pass pass, UpdateHandler onUpdate,
                                                                         FailureHandler onFailure, Policy policy) {
    auto detector = VoiceActivityDetector::create();
    if (!detector)
        return detector.error();
    return std::unique_ptr<StreamingRecognizer>(new StreamingRecognizer(
        std::move(pass), std::move(detector).value(), std::move(onUpdate), std::move(onFailure), policy));
}

// The thread starts in the last initializer, and m_worker is also declared last, so run() finds
// every other member already built.
StreamingRecognizer::StreamingRecognizer(Pass pass, std::unique_ptr<VoiceActivityDetector> detector,
                                         UpdateHandler onUpdate, FailureHandler onFailure, Policy policy)
    : m_pass(std::move(pass)), m_detector(std::move(detector)), m_onUpdate(std::move(onUpdate)),
      m_onFailure(std::move(onFailure)), m_policy(policy), m_worker([this] { run(); }) {}

// Setting m_stop under the mutex keeps the wake-up from falling between the worker's test and its
// sleep. The same flag is the pass's abort signal. As this joins the worker, it must not run from
// one of the callbacks.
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
                // The old resampler's tail belongs before the new chunk, so it is queued before
                // the resampler is replaced.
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
        // Set under the same lock as the tail's flush, so the worker that sees m_finishing also
        // swaps out the last samples; append() refuses more from here on.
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

size_t StreamingRecognizer::heldSamples() const {
    std::lock_guard lock(m_mutex);
    return m_incoming.size() + m_windowSize.load();
}

void StreamingRecognizer::run() {
    for (;;) {
        std::vector<float> incoming;
        bool finishing = false;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || m_finishing || !m_incoming.empty(); });
            if (m_stop)
                return;
            // Swapping empties the queue in one step, and the slow decoding then runs without the
            // lock, so append() is not held up by a pass.
            incoming.swap(m_incoming);
            finishing = m_finishing;
        }
        take(std::move(incoming));
        if (m_stop)
            return;
        if (!finishing)
            continue;
        if (m_inUtterance)
            endUtterance(m_audioStart + m_audio.size());
        if (m_stop)
            return;
        FinishHandler onFinished;
        {
            std::lock_guard lock(m_mutex);
            onFinished = std::move(m_onFinished);
        }
        // Called after the lock is released, so the handler may itself call methods that take
        // m_mutex.
        if (onFinished)
            onFinished(m_confirmedText);
        return;
    }
}

void StreamingRecognizer::take(std::vector<float> incoming) {
    const size_t limit = toSamples(m_policy.maxBacklog);
    if (incoming.size() > limit) {
        // The machine cannot keep up: finish what was heard, skip the oldest waiting audio, carry on live.
        const size_t skipped = incoming.size() - limit;
        if (m_inUtterance)
            endUtterance(m_audioStart + m_audio.size());
        // Ending the utterance may have dropped audio from the front, but that moves m_audioStart
        // by as much as it shortens m_audio, so this is still the end of what was heard.
        const size_t from = m_audioStart + m_audio.size();
        m_onFailure(Error::failure(QStringLiteral("Recognition fell behind: speech from %1 s to %2 s was skipped.")
                                       .arg(secondsText(seconds(from)), secondsText(seconds(from + skipped)))));
        // Positions jump over the gap so that later times stay true to the session. With a limit
        // of 60 s, a batch of 61 s loses its first second and keeps the newest 60.
        m_audioStart = from + skipped;
        m_audio.clear();
        m_detected = m_audioStart;
        m_silentRun = 0;
        incoming.erase(incoming.begin(), incoming.begin() + long(skipped));
    }
    // Skipped samples are already erased here, so they are not counted as consumed.
    m_consumed += incoming.size();
    m_audio.insert(m_audio.end(), incoming.begin(), incoming.end());
    m_windowSize = m_audio.size();
    advance(m_audioStart + m_audio.size());
}

void StreamingRecognizer::advance(size_t end) {
    // A remainder shorter than a frame stays in m_audio until the next batch completes it.
    while (m_detected + frame <= end && !m_stop) {
        const bool voiced = m_detector->hasVoice(m_audio.data() + (m_detected - m_audioStart));
        m_detected += frame;
        // The smoothed decision turns silent a few frames after the voice stops; the silence counts from the stop.
        m_silentRun = voiced ? 0 : m_silentRun > 0 ? m_silentRun + frame : size_t(m_detector->quietFrames()) * frame;
        if (voiced && !m_inUtterance)
            startUtterance(m_detected - frame);
        if (m_inUtterance)
            follow(seconds(end - m_detected));
        // Tested again after follow(), which may just have ended the utterance. Outside speech the
        // window shrinks to the pre-roll; the min keeps the unsigned subtraction from wrapping
        // near the session's start.
        if (!m_inUtterance)
            dropBefore(m_detected - std::min(m_detected, toSamples(m_policy.preRoll)));
    }
}

void StreamingRecognizer::follow(double waiting) {
    const size_t pause = std::max<size_t>(frame, toSamples(m_policy.pause));
    // Both terms grow by one frame per silent frame, so this value stays the same throughout one
    // silence and identifies it.
    const size_t silenceStart = m_detected - m_silentRun;
    if (m_decodedSilence && *m_decodedSilence != silenceStart) {
        // The voice came back since the silence's pass: its pending text is no longer all that was said.
        m_decodedSilence.reset();
        m_pendingIsWhole = false;
    }
    // The pause is tested first, so when settle is clamped up to the pause the utterance ends with
    // a flushing pass instead. Pause is at least one frame, which also keeps the clamp's bounds in
    // order.
    if (m_silentRun >= pause) {
        endUtterance(m_detected);
    } else if (m_decodedSilence) {
        // Nothing but this silence has come since its pass.
    } else if (m_silentRun >= std::clamp<size_t>(toSamples(m_policy.settle), frame, pause)) {
        // What was said before this silence is decoded at once, so that a pause confirms it without a pass.
        m_decodedSilence = silenceStart;
        // When this pass fails the flag stays false, and endUtterance() decodes the stretch again
        // with a flush.
        m_pendingIsWhole = decode(m_detected, false);
    } else {
        // Chunk by chunk while the worker keeps up; a backlog is decoded in longer chunks.
        const double chunk = waiting > m_policy.catchUp ? std::min(m_policy.maxChunk, waiting) : m_policy.chunk;
        if (m_detected >= m_decodedUpTo + toSamples(chunk))
            decode(m_detected, false);
    }
}

void StreamingRecognizer::endUtterance(size_t end) {
    if (m_pendingIsWhole) {
        // The pass at the start of the silence heard everything still pending, and nothing was said since.
        m_confirmedUntil = seconds(end);
        // The exchange leaves m_pending empty, so the same tokens cannot be confirmed twice.
        confirm(std::exchange(m_pending, {}), end);
        showPartial({}, end);
    } else {
        decode(end, true);
    }
    m_inUtterance = false;
}

void StreamingRecognizer::startUtterance(size_t voiceAt) {
    // With 0.3 s of pre-roll, a voice at 5.0 s starts the utterance at 4.7 s, or at the oldest
    // sample held if that is later.
    const size_t start = std::max(m_audioStart, voiceAt - std::min(voiceAt, toSamples(m_policy.preRoll)));
    m_inUtterance = true;
    m_decodedUpTo = start;
    m_confirmedUntil = seconds(start);
    m_retrying = false;
    m_decodedSilence.reset();
    m_pendingIsWhole = false;
    m_pending.clear();
}

// Each pass replaces the pending tokens of the one before. After a first failure m_confirmedUntil
// stays put, so the next window starts as far back as this one did; a second failure gives the
// stretch up. An abort by the destructor returns without a report.
bool StreamingRecognizer::decode(size_t end, bool flush) {
    const size_t previousEnd = m_decodedUpTo;
    m_pending.clear();
    Result<std::vector<TokenTiming>> tokens = runPass(end);
    if (!tokens && m_stop)
        return false;
    if (!tokens && !m_retrying) {
        m_retrying = true;
        m_onFailure(tokens.error());
        if (!flush) {
            // The next window covers this stretch again.
            m_decodedUpTo = end;
            return false;
        }
        // A pause or the finish has no next window: retry at once.
        tokens = runPass(end);
        if (!tokens && m_stop)
            return false;
    }
    m_decodedUpTo = end;
    if (!tokens) {
        // The look-ahead is left out of the gap because the next window hears it again: with text
        // confirmed to 3.0 s, a failure at 5.5 s and 0.5 s of look-ahead, the gap is 3.0 to 5.0 s.
        // A flush has no next window and gives up everything to the end.
        const double skipTo = flush ? seconds(end) : seconds(end) - m_policy.lookAhead;
        reportGap(toSamples(m_confirmedUntil), toSamples(skipTo));
        m_confirmedUntil = std::max(m_confirmedUntil, skipTo);
        m_retrying = false;
        dropBefore(toSamples(m_confirmedUntil - m_policy.leftContext));
        return false;
    }
    m_retrying = false;

    if (flush) {
        TokenSplit split =
            TokenSplit::of(tokens.value(), m_confirmedUntil, std::numeric_limits<double>::infinity(), true);
        m_confirmedUntil = seconds(end);
        confirm(std::move(split.kept), end);
        showPartial({}, end);
    } else {
        const double to = seconds(end) - m_policy.lookAhead;
        // A word is never cut, unless it has kept text waiting for two chunks: the decoder lost its end.
        const bool mayCutWord = to - m_confirmedUntil > 2 * std::max(m_policy.chunk, seconds(end - previousEnd));
        TokenSplit split = TokenSplit::of(tokens.value(), m_confirmedUntil, to, mayCutWord);
        m_confirmedUntil = std::max(m_confirmedUntil, split.nextFrom);
        // Confirming comes before the partial because it clears m_lastPartial; the remaining text
        // is then sent again even if it reads as before.
        confirm(std::move(split.kept), end);
        showPartial(split.later, end);
        m_pending = std::move(split.later);
    }
    dropBefore(toSamples(m_confirmedUntil - m_policy.leftContext));
    return true;
}

Result<std::vector<TokenTiming>> StreamingRecognizer::runPass(size_t end) {
    // The window reaches back by the left context as far as audio is still held. A window that is
    // too short counts as a success without tokens, so it starts no retry.
    const size_t start = std::clamp(toSamples(m_confirmedUntil - m_policy.leftContext), m_audioStart, end);
    if (end - start < shortestPass)
        return std::vector<TokenTiming>();
    const std::vector<float> window(m_audio.begin() + long(start - m_audioStart),
                                    m_audio.begin() + long(end - m_audioStart));
    auto result = m_pass(window, seconds(start), &m_stop);
    if (!result)
        return result.error();
    std::vector<TokenTiming> tokens = std::move(result).value().tokens;
    for (TokenTiming& token : tokens) {
        // The pass times tokens from the window's first sample; shifted to session time, a token
        // at 0.5 s in a window starting at 4.0 s becomes 4.5 s, comparable with m_confirmedUntil.
        token.startTime += seconds(start);
        token.endTime += seconds(start);
    }
    return tokens;
}

void StreamingRecognizer::reportGap(size_t from, size_t to) {
    // The max keeps the reported range from running backwards when the text is already confirmed
    // past the skip point.
    m_onFailure(Error::failure(QStringLiteral("Speech from %1 s to %2 s could not be recognised.")
                                   .arg(secondsText(seconds(from)), secondsText(seconds(std::max(from, to))))));
}

void StreamingRecognizer::confirm(std::vector<TokenTiming> tokens, size_t heardUpTo) {
    if (tokens.empty())
        return;
    // Braced initializers run in order, so the text and confidence are read before the tokens are
    // moved away.
    StreamingUpdate update{.text = textOfTokens(tokens),
                           .isConfirmed = true,
                           .confidence = meanConfidence(tokens),
                           .tokens = std::move(tokens),
                           .heardUpTo = seconds(heardUpTo)};
    m_confirmedText += (m_confirmedText.isEmpty() ? QString() : QStringLiteral(" ")) + update.text;
    // The consumer clears its partial with each confirmed update.
    m_lastPartial.clear();
    m_onUpdate(update);
}

void StreamingRecognizer::showPartial(const std::vector<TokenTiming>& tokens, size_t heardUpTo) {
    const QString partial = textOfTokens(tokens);
    // Compared by text alone: a pass that changes just timings or confidence sends no update.
    if (partial == m_lastPartial)
        return;
    m_lastPartial = partial;
    m_onUpdate({.text = partial,
                .isConfirmed = false,
                .confidence = meanConfidence(tokens),
                .tokens = tokens,
                .heardUpTo = seconds(heardUpTo)});
}

// The early return guards the unsigned subtraction, and the count is capped at the samples held,
// so m_audioStart cannot pass the end of the audio.
void StreamingRecognizer::dropBefore(size_t sample) {
    if (sample <= m_audioStart)
        return;
    const size_t count = std::min(sample - m_audioStart, m_audio.size());
    m_audio.erase(m_audio.begin(), m_audio.begin() + long(count));
    m_audioStart += count;
    m_windowSize = m_audio.size();
}

double StreamingRecognizer::seconds(size_t sample) const { return double(sample) / rate; }

} // namespace vantrel
