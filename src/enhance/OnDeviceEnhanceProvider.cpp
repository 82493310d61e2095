// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/OnDeviceEnhanceProvider.h"

#include "core/TranscriptChunker.h"
#include "enhance/EnhanceRun.h"

#include <QElapsedTimer>
#include <QPointer>

#include <memory>

namespace vantrel {

// Turns a transcript into a note with the system model, in one turn if it fits and otherwise chunk
// by chunk. enhance() sends the whole prompt through turn(), which reduces the model's result to a
// text or an error and a flag for an overflow. On that flag, if the request allows it,
// generateInChunks() cuts the transcript and nextChunk() calls itself through the callback of
// turn() until there is an output for each chunk. Both ways meet in finish(), which builds the
// response. The callbacks share one Run.
struct OnDeviceEnhanceProvider::Run {
    EnhanceRequest request;
    CancelToken token;
    std::function<void(Result<EnhanceResponse>)> done;
    // Started before the first turn, so the reported seconds include a whole-prompt attempt that
    // overflowed.
    QElapsedTimer started;
    QStringList chunks;
    // One per finished chunk, in the same order, so its size is also the index of the next chunk.
    QStringList outputs;
};

namespace {

// Used for the streamed prefix and for the final join, so the last partial text of a chunked run
// equals the note.
const QString chunkSeparator = QStringLiteral("\n\n");

} // namespace

OnDeviceEnhanceProvider::Model OnDeviceEnhanceProvider::Model::of(SystemLanguageModel model) {
    Model of;
    // The closures hold copies of the model, so the caller's object may go away before them.
    of.availability = [model] { return model.availability(); };
    of.generate = [model](const QString& instructions, const QString& prompt, const GenerationOptions& options,
                          LanguageModelSession::Snapshot onSnapshot, LanguageModelSession::Progress onProgress,
                          QObject* context, const CancelToken& token, LanguageModelSession::Done done) {
        model.session(instructions)
            .streamResponse(prompt, options, std::move(onSnapshot), context, token, std::move(done),
                            std::move(onProgress));
    };
    return of;
}

OnDeviceEnhanceProvider::OnDeviceEnhanceProvider(Dependencies dependencies) : m_deps(std::move(dependencies)) {}

QString OnDeviceEnhanceProvider::modelLabel() { return QStringLiteral("System model (on-device)"); }

std::optional<QString>
OnDeviceEnhanceProvider::systemModelUnavailableReason(const SystemLanguageModel::Availability& availability) {
    if (!availability.reason)
        return std::nullopt;
    switch (*availability.reason) {
    case SystemLanguageModel::UnavailableReason::notDownloaded:
        return QStringLiteral("The local model isn't downloaded yet");
    case SystemLanguageModel::UnavailableReason::downloading:
        return QStringLiteral("The local model is still downloading");
    case SystemLanguageModel::UnavailableReason::failedToLoad:
        return QStringLiteral("The local model failed to load");
    }
    return QStringLiteral("The system model is unavailable");
}

std::optional<QString> OnDeviceEnhanceProvider::unavailableReason() const {
    return systemModelUnavailableReason(m_deps.model.availability());
}

Error OnDeviceEnhanceProvider::contextWindowExceeded(const QString& detail) {
    // The detail is filled in last, so a "%1" inside it is not taken for a marker.
    return Error::failure(
        QStringLiteral("The system model has a %L1-token context limit, and your prompt instructions + "
                       "transcript exceed it (%2). Shorten the prompt, drop context-cart snippets, or "
                       "switch to the Cloud backend for long inputs.")
            .arg(SystemLanguageModel::contextTokens)
            .arg(detail),
        detail);
}

Result<qint64> OnDeviceEnhanceProvider::chunkLength(const QString& instructions, const QString& snippetBlock) {
    // Estimated, not counted: the chunking must not need the tokenizer.
    const int instructionTokens = int(double(instructions.size()) / charactersPerToken);
    const int blockTokens = int(double(snippetBlock.size()) / charactersPerToken);
    // The tokens left for the transcript; negative when the fixed parts outgrow the window, which
    // the check below catches too.
    const int budget =
        SystemLanguageModel::contextTokens - instructionTokens - blockTokens - SystemLanguageModel::replyReserve;
    if (budget < smallestChunkBudget) {
        const QString fixed = snippetBlock.isEmpty()
                                  ? QStringLiteral("system prompt alone is ~%1 tokens")
                                  : QStringLiteral("system prompt and context snippets are ~%1 tokens");
        return contextWindowExceeded(fixed.arg(instructionTokens + blockTokens) +
                                     QStringLiteral(" \u2014 chunking can't help"));
    }
    // The share leaves slack for text that takes more tokens than estimated. The smallest budget
    // gives 201 * 3.5 * 0.85 = 597.975, cut to 597 characters.
    return qint64(double(budget) * charactersPerToken * chunkShareOfBudget);
}

void OnDeviceEnhanceProvider::enhance(EnhanceRequest request, const CancelToken& token,
                                      std::function<void(Result<EnhanceResponse>)> done) {
    auto run = std::make_shared<Run>();
    run->request = std::move(request);
    run->token = token;
    run->done = std::move(done);
    run->started.start();
    const QString prompt = enhanceUserMessage(run->request.transcript, run->request.contextSnippets);
    turn(run, prompt, QString(), false, [this, run](Result<QString> text, bool overflowed) {
        // An overflow comes with an error in `text`, so a request that does not allow chunking
        // fails in the next check.
        if (overflowed && run->request.allowsChunking)
            return generateInChunks(run);
        if (!text)
            return run->done(text.error());
        finish(run, text.value());
    });
}

void OnDeviceEnhanceProvider::turn(const std::shared_ptr<Run>& run, const QString& prompt, const QString& prefix,
                                   bool sendFinal, TurnDone done) {
    GenerationOptions options;
    options.temperature = run->request.temperature;
    LanguageModelSession::Snapshot onSnapshot;
    // A copy for the callbacks, because snapshots arrive on the generating thread while the run
    // belongs to the GUI thread.
    const auto onPartial = run->request.onPartialText;
    if (onPartial) {
        // A fresh limiter per session, so each chunk's first snapshot shows at once.
        auto limiter = std::make_shared<StreamRateLimiter>(StreamRateLimiter::streamInterval, m_deps.uptime);
        onSnapshot = [limiter, onPartial, prefix](const QString& text) {
            if (limiter->shouldEmit())
                onPartial(prefix + text);
        };
    }
    m_deps.model.generate(run->request.systemPrompt, prompt, options, std::move(onSnapshot), run->request.onProgress,
                          &m_context, run->token,
                          [onPartial, prefix, sendFinal, done = std::move(done)](GenerationResult result) {
                              if (const QString* text = std::get_if<QString>(&result)) {
                                  // Goes past the limiter: the last snapshots may have been
                                  // refused, and a refused one is not sent later.
                                  if (onPartial && sendFinal)
                                      onPartial(prefix + *text);
                                  return done(*text, false);
                              }
                              const GenerationError& error = std::get<GenerationError>(result);
                              switch (error.kind) {
                              case GenerationError::Kind::exceededContextWindowSize:
                                  // The one case that sets the flag. Its error names the window
                                  // and what to shorten, in place of the model's own.
                                  return done(contextWindowExceeded(error.debugDescription), true);
                              case GenerationError::Kind::cancelled:
                                  return done(Error::cancelled(), false);
                              case GenerationError::Kind::unavailable:
                              case GenerationError::Kind::failed:
                                  break;
                              }
                              done(error.error, false);
                          });
}

void OnDeviceEnhanceProvider::generateInChunks(const std::shared_ptr<Run>& run) {
    // The snippet block travels whole with every chunk: split or sent alone it would lose its meaning.
    const QString snippetBlock = enhanceUserMessage(QString(), run->request.contextSnippets);
    const Result<qint64> length = chunkLength(run->request.systemPrompt, snippetBlock);
    if (!length)
        return run->done(length.error());
    run->chunks = TranscriptChunker::chunk(run->request.transcript, length.value());
    nextChunk(run);
}

void OnDeviceEnhanceProvider::nextChunk(const std::shared_ptr<Run>& run) {
    // Without chunks the join is empty, and finish() answers with the empty-reply error.
    if (run->outputs.size() == run->chunks.size())
        return finish(run, run->outputs.join(chunkSeparator));
    // After outputs A and B the prefix is A, blank line, B, blank line, so a partial text shows
    // the whole note so far.
    const QString prefix = run->outputs.isEmpty() ? QString() : run->outputs.join(chunkSeparator) + chunkSeparator;
    const QString prompt = enhanceUserMessage(run->chunks.at(run->outputs.size()), run->request.contextSnippets);
    // The overflow flag is ignored here: a chunk that still does not fit ends the run with that
    // error and is not cut again.
    turn(run, prompt, prefix, true, [this, run](Result<QString> text, bool) {
        if (!text)
            return run->done(text.error());
        run->outputs.append(text.value());
        nextChunk(run);
    });
}

void OnDeviceEnhanceProvider::finish(const std::shared_ptr<Run>& run, const QString& text) {
    // Trimmed for the test alone. Chunks that all came back empty leave nothing but separators,
    // which counts as empty; one empty output among others passes.
    if (text.trimmed().isEmpty())
        return run->done(EnhanceRun::emptyReplyError());
    EnhanceResponse response;
    response.enhancedText = text;
    response.modelLabel = modelLabel();
    response.usedProviderId = EnhanceProviderID::onDevice;
    response.llmCallSeconds = double(run->started.nsecsElapsed()) / 1e9;
    run->done(response);
}

} // namespace vantrel
