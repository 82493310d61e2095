// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ParakeetRecognizer.h"

#include "platform/ComputeThreads.h"
#include "platform/TokenSplit.h"

#include <algorithm>
#include <parakeet.h>

namespace vantrel {

namespace {

// Turns samples into timed tokens by running the engine over overlapping passes. recognize() and
// InPieces both drive runPasses(), which moves a Cursor along the recording: recognizePass() gives
// each pass's tokens in recording time, TokenSplit picks those to keep, and resultOf() builds the
// text and confidence from what gathered. The Cursor is all that links one pass to the next, so
// pieces and whole recordings take the same path.
constexpr double secondsPerFrame = double(PARAKEET_HOP_LENGTH) / PARAKEET_SAMPLE_RATE;
const QString wordMarker = QStringLiteral("\u2581");

// The engine calls this while it computes; a null flag means the caller cannot cancel.
bool abortRequested(void* flag) { return flag && static_cast<const std::atomic_bool*>(flag)->load(); }

} // namespace

// The pieces "▁he", "llo", "▁you" become " hello you", then "hello you" once trimmed. Each token's
// text is copied first, so the tokens keep their markers.
QString textOfTokens(const std::vector<TokenTiming>& tokens) {
    QString text;
    for (const TokenTiming& token : tokens)
        text += QString(token.text).replace(wordMarker, QStringLiteral(" "));
    return text.trimmed();
}

// Every token weighs the same, however long it lasts: 0.9 and 0.6 give 0.75. The early return
// avoids dividing zero by zero.
float meanConfidence(const std::vector<TokenTiming>& tokens) {
    if (tokens.empty())
        return 0;
    float sum = 0;
    for (const TokenTiming& token : tokens)
        sum += token.confidence;
    return sum / float(tokens.size());
}

Result<std::unique_ptr<ParakeetRecognizer>> ParakeetRecognizer::create(std::shared_ptr<const ParakeetModel> model) {
    parakeet_state* state = parakeet_init_state(model->context());
    if (!state)
        return Error::failure(QStringLiteral("The speech recogniser could not start."),
                              QStringLiteral("no decoder state for the model"));
    return std::unique_ptr<ParakeetRecognizer>(new ParakeetRecognizer(std::move(model), state));
}

// The body runs before m_model is released, so the state is freed while the model it was made from
// still exists.
ParakeetRecognizer::~ParakeetRecognizer() { parakeet_free_state(m_state); }

Result<RecognitionResult> ParakeetRecognizer::recognize(const std::vector<float>& samples,
                                                        const std::atomic_bool* abort) {
    // The whole recording is one final piece starting at sample 0. With no samples no pass runs,
    // and the result has no text and zero duration.
    InPieces::Cursor cursor;
    if (Result<void> passes = runPasses(cursor, samples.data(), 0, samples.size(), true, abort); !passes)
        return passes.error();
    return resultOf(std::move(cursor), samples.size());
}

Result<void> ParakeetRecognizer::runPasses(InPieces::Cursor& cursor, const float* data, size_t dataStart,
                                           size_t dataEnd, bool final, const std::atomic_bool* abort) {
    // A little below the encoder's limit, so the engine never switches to its unbounded whole-file graph.
    const size_t passSamples = size_t(std::max(1, m_model->maxFramesPerPass() - 8)) * PARAKEET_HOP_LENGTH;
    // Passes overlap so that a word at one pass's edge is heard whole by the next; the tokens of the overlap
    // come from whichever pass hears them further from its edge.
    const size_t overlap = std::min(passSamples / 4, size_t(4 * sampleRate));
    while (cursor.nextPass < dataEnd) {
        const size_t start = cursor.nextPass;
        // A pass that ends exactly at dataEnd counts as last. Until `final` it must wait, because
        // more audio may follow and its end would then be an overlap rather than the end of the
        // recording.
        const bool last = start + passSamples >= dataEnd;
        if (last && !final)
            return {};
        const size_t count = std::min(passSamples, dataEnd - start);
        std::vector<TokenTiming> tokens;
        if (Result<void> pass =
                recognizePass(data + (start - dataStart), int(count), double(start) / sampleRate, abort, tokens);
            !pass)
            return pass.error();
        // The cut lies in the middle of the overlap. With passes of 480000 samples and an overlap
        // of 64000, the first pass is cut at sample 448000, or 28 s, and the second starts at
        // 416000, or 26 s. The last pass has no successor, so its cut is put a second past the end
        // to leave the closing tokens in.
        const double to =
            last ? double(dataEnd) / sampleRate + 1 : double(start + passSamples - overlap / 2) / sampleRate;
        TokenSplit split = TokenSplit::of(tokens, cursor.from, to);
        cursor.tokens.insert(cursor.tokens.end(), split.kept.begin(), split.kept.end());
        // The next pass must take up from the time the split returns, not from `to`, or a token
        // near the cut could be lost or kept twice.
        cursor.from = split.nextFrom;
        if (last)
            break;
        cursor.nextPass = start + passSamples - overlap;
    }
    return {};
}

// The duration comes from the sample count, not from the last token, so silence at the end is
// included.
RecognitionResult ParakeetRecognizer::resultOf(InPieces::Cursor&& cursor, size_t sampleCount) {
    RecognitionResult result;
    result.duration = double(sampleCount) / sampleRate;
    result.tokens = std::move(cursor.tokens);
    result.text = textOfTokens(result.tokens);
    result.confidence = meanConfidence(result.tokens);
    return result;
}

Result<void> ParakeetRecognizer::InPieces::append(const float* samples, size_t count, const std::atomic_bool* abort) {
    m_waiting.insert(m_waiting.end(), samples, samples + count);
    const size_t end = m_waitingStart + m_waiting.size();
    // On an error the samples stay in m_waiting and m_waitingStart is unchanged, so the two still
    // agree. Passes completed before the error remain in the cursor.
    if (Result<void> passes = m_recognizer.runPasses(m_cursor, m_waiting.data(), m_waitingStart, end, false, abort);
        !passes)
        return passes;
    // Everything before the next pass goes, but the overlap stays, since nextPass lies that far
    // before the end of the last pass run. m_waitingStart must move with it, as runPasses() finds
    // samples by their distance from it.
    m_waiting.erase(m_waiting.begin(), m_waiting.begin() + ptrdiff_t(m_cursor.nextPass - m_waitingStart));
    m_waitingStart = m_cursor.nextPass;
    return {};
}

Result<RecognitionResult> ParakeetRecognizer::InPieces::finish(const std::atomic_bool* abort) {
    const size_t end = m_waitingStart + m_waiting.size();
    if (Result<void> passes = m_recognizer.runPasses(m_cursor, m_waiting.data(), m_waitingStart, end, true, abort);
        !passes)
        return passes.error();
    m_waiting = {};
    // `end` counts the samples already let go as well as those that were waiting, so it is the
    // length of the whole recording. The cursor's tokens are moved out, which ends this session.
    return resultOf(std::move(m_cursor), end);
}

int ParakeetRecognizer::fullModelThreads() { return std::min(computeThreads(), 4); }

Result<void> ParakeetRecognizer::recognizePass(const float* samples, int count, double offset,
                                               const std::atomic_bool* abort, std::vector<TokenTiming>& tokens) {
    parakeet_context* context = m_model->context();
    parakeet_full_params params = parakeet_full_default_params(PARAKEET_SAMPLING_GREEDY);
    // Threads pay off only for real model sizes; on a busy machine ggml's spinning workers slow small ones down.
    const bool small = parakeet_model_n_audio_state(context) < 256;
    params.n_threads = small ? 1 : fullModelThreads();
    params.no_context = true;
    params.abort_callback = abortRequested;
    params.abort_callback_user_data = const_cast<std::atomic_bool*>(abort);
    const int status = parakeet_full_with_state(context, m_state, params, samples, count);
    // Checked before the status, so that a cancelled run is not reported as an engine failure. A
    // flag raised just as the engine finishes also discards the pass.
    if (abort && abort->load())
        return Error::cancelled();
    if (status != 0)
        return Error::failure(QStringLiteral("The speech could not be recognised."),
                              QStringLiteral("engine status %1").arg(status));
    const double passEnd = offset + double(count) / sampleRate;
    for (int segment = 0; segment < parakeet_full_n_segments_from_state(m_state); ++segment) {
        for (int i = 0; i < parakeet_full_n_tokens_from_state(m_state, segment); ++i) {
            const parakeet_token_data data = parakeet_full_get_token_data_from_state(m_state, segment, i);
            // Token times count frames from the start of the pass; `offset` moves them to
            // recording time. The end is capped because a frame count can reach past the last
            // sample.
            tokens.push_back({.text = QString::fromUtf8(parakeet_token_to_str(context, data.id)),
                              .startTime = offset + double(data.t0) * secondsPerFrame,
                              .endTime = std::min(passEnd, offset + double(data.t1) * secondsPerFrame),
                              .confidence = data.p,
                              .isWordStart = data.is_word_start});
        }
    }
    return {};
}

} // namespace vantrel
