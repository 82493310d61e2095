// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ParakeetRecognizer.h"

#include "platform/TokenSplit.h"

#include <parakeet.h>

#include <algorithm>
#include <thread>

namespace vantrel {

namespace {

constexpr double secondsPerFrame = double(PARAKEET_HOP_LENGTH) / PARAKEET_SAMPLE_RATE;
const QString wordMarker = QStringLiteral("\u2581");

bool abortRequested(void* flag) { return flag && static_cast<const std::atomic_bool*>(flag)->load(); }

} // namespace

QString textOfTokens(const std::vector<TokenTiming>& tokens) {
    QString text;
    for (const TokenTiming& token : tokens)
        text += QString(token.text).replace(wordMarker, QStringLiteral(" "));
    return text.trimmed();
}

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

ParakeetRecognizer::~ParakeetRecognizer() { parakeet_free_state(m_state); }

Result<RecognitionResult> ParakeetRecognizer::recognize(const std::vector<float>& samples, const std::atomic_bool* abort) {
    RecognitionResult result;
    result.duration = double(samples.size()) / sampleRate;
    // A little below the encoder's limit, so the engine never switches to its unbounded whole-file graph.
    const size_t passSamples = size_t(std::max(1, m_model->maxFramesPerPass() - 8)) * PARAKEET_HOP_LENGTH;
    // Passes overlap so that a word at one pass's edge is heard whole by the next; the tokens of the overlap
    // come from whichever pass hears them further from its edge.
    const size_t overlap = std::min(passSamples / 4, size_t(4 * sampleRate));
    double from = 0;
    for (size_t start = 0; start < samples.size(); start += passSamples - overlap) {
        const size_t count = std::min(passSamples, samples.size() - start);
        const bool last = start + count == samples.size();
        std::vector<TokenTiming> tokens;
        if (Result<void> pass = recognizePass(samples.data() + start, int(count), double(start) / sampleRate, abort, tokens);
            !pass)
            return pass.error();
        const double to = last ? result.duration + 1 : double(start + passSamples - overlap / 2) / sampleRate;
        TokenSplit split = TokenSplit::of(tokens, from, to);
        result.tokens.insert(result.tokens.end(), split.kept.begin(), split.kept.end());
        from = split.nextFrom;
        if (last)
            break;
    }
    result.text = textOfTokens(result.tokens);
    result.confidence = meanConfidence(result.tokens);
    return result;
}

int ParakeetRecognizer::fullModelThreads() { return int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)); }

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
    if (abort && abort->load())
        return Error::cancelled();
    if (status != 0)
        return Error::failure(QStringLiteral("The speech could not be recognised."),
                              QStringLiteral("engine status %1").arg(status));
    const double passEnd = offset + double(count) / sampleRate;
    for (int segment = 0; segment < parakeet_full_n_segments_from_state(m_state); ++segment) {
        for (int i = 0; i < parakeet_full_n_tokens_from_state(m_state, segment); ++i) {
            const parakeet_token_data data = parakeet_full_get_token_data_from_state(m_state, segment, i);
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
