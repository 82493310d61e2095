// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/LocalEnhanceProvider.h"

#include "core/Guarded.h"
#include "enhance/EnhanceRun.h"
#include "ondevice/LocalModelLoader.h"
#include "platform/LlamaModel.h"

#include <QElapsedTimer>
#include <QPointer>

#include <memory>

namespace vantrel {

namespace {

// Writes the enhanced note with a model on this device. The provider resolves the model's spec,
// has the loader deliver the weights, passes the generation to runToCompletion and builds the
// response from the collected text. The generation step is a replaceable function among the
// dependencies, with generateOnModel as the default. Status texts accompany the stages, and the
// closures work on copies of what they need, since they can run after enhance has returned.
Error internalError(const char* what) {
    return Error::failure(QStringLiteral("The local model stopped with an internal error. The transcript was not "
                                         "enhanced."),
                          QString::fromLocal8Bit(what));
}

} // namespace

LocalEnhanceProvider::LocalEnhanceProvider(Dependencies dependencies) : m_deps(std::move(dependencies)) {
    // Filling in the default here lets enhance call deps.generate without checking it.
    if (!m_deps.generate)
        m_deps.generate = &LocalEnhanceProvider::generateOnModel;
}

QString LocalEnhanceProvider::preparingStatus() {
    return QStringLiteral("Preparing on-device model (local model)\u2026");
}

QString LocalEnhanceProvider::generatingStatus() { return QStringLiteral("Generating on-device (local model)\u2026"); }

// Runs in four steps: build the prompt, take a context, generate, give the context back. The first
// two can fail before a context is held, so their early returns have nothing to give back.
Result<void> LocalEnhanceProvider::generateOnModel(const LlamaModel& model, const QString& instructions,
                                                   const QString& userMessage, const LlamaContext::Sampling& sampling,
                                                   int contextTokens, const PieceSink& onPiece,
                                                   const std::atomic_bool* cancelled) {
    Result<std::string> prompt = model.chatPrompt(instructions, userMessage);
    if (!prompt)
        return prompt.error();
    Result<std::unique_ptr<LlamaContext>> context = model.takeContext(contextTokens, LlamaContext::defaultThreads());
    if (!context)
        return context.error();
    // The last callback passes an empty piece, which means progress without text. The onPiece in
    // enhance then signals progress and adds nothing.
    Result<LlamaContext::Outcome> outcome = context.value()->generate(
        model.tokenize(prompt.value()), sampling,
        [&onPiece](const std::string& piece) { onPiece(QString::fromStdString(piece)); }, cancelled,
        [&onPiece] { onPiece(QString()); });
    // The context goes back before the outcome is examined, so a generation that returns an error
    // gives it back too.
    model.returnContext(std::move(context.value()));
    if (!outcome)
        return outcome.error();
    // The pieces have already gone to onPiece by now. Returning an error is what makes enhance
    // drop them and not present the truncated text as a finished note.
    if (outcome.value().stop == LlamaContext::Stop::contextFull)
        return cutOffReplyError(contextTokens);
    // Every stop other than contextFull counts as success here. Cancellation is left to the
    // caller, which looks at the token afterwards.
    return {};
}

Error LocalEnhanceProvider::cutOffReplyError(int contextTokens) {
    return Error::failure(QStringLiteral("The local model's reply reached the end of its %1-token context before it "
                                         "finished, so the note would be incomplete. Shorten the transcript and try "
                                         "again \u2014 the transcript was not enhanced.")
                              .arg(contextTokens),
                          QStringLiteral("context full after the prompt"));
}

Error LocalEnhanceProvider::modelNotDownloadedError(const Error& download, const QString& manualCopyHint) {
    // The two-argument arg() fills both places in one pass, so a "%2" that happens to occur in the
    // download message is not taken for a placeholder.
    return Error::failure(QStringLiteral("Local Enhance is on (the \u201CLocal LLM\u201D box), but the on-device LLM "
                                         "couldn't be downloaded: %1 %2 Or untick \u201CLocal LLM\u201D to enhance "
                                         "with the cloud provider. The transcript was not enhanced.")
                              .arg(download.message, manualCopyHint),
                          download.detail);
}

// Each path through the callbacks ends in one call of finish, except when the provider is
// destroyed before the weights arrive: then neither finish nor done runs.
void LocalEnhanceProvider::enhance(EnhanceRequest request, const CancelToken& token,
                                   std::function<void(Result<EnhanceResponse>)> done) {
    const LocalModelSpec spec = m_deps.resolveSpec(request.modelId);
    const QString userMessage = enhanceUserMessage(request.transcript, request.contextSnippets);
    const auto status = request.onPrivacyProgress;
    auto report = [status](const std::optional<QString>& text) {
        if (status)
            status(text);
    };
    // Every outcome clears the status line, so a failed run leaves no stale "Generating…" behind.
    auto finish = [report, done = std::move(done)](Result<EnhanceResponse> result) {
        report(std::nullopt);
        done(std::move(result));
    };
    report(preparingStatus());

    // m_context goes away with the provider and the pointer then turns null. That and the copied
    // dependencies let the load callback do without this.
    QPointer<QObject> guard(&m_context);
    const Dependencies deps = m_deps;
    m_deps.loader->load(
        spec, [report](std::optional<double>, const QString& text) { report(text); }, token,
        [guard, deps, spec, userMessage, request, token, report,
         finish](Result<LocalModelLoader::Weights> weights) mutable {
            if (!guard)
                return;
            if (!weights) {
                // A model that never arrived: the clinician is told which choice asked for it and the ways out.
                if (!weights.error().isCancellation() && !deps.loader->isModelOnDisk(spec))
                    return finish(modelNotDownloadedError(weights.error(), deps.loader->manualCopyHint(spec)));
                return finish(weights.error());
            }
            report(generatingStatus());
            // Started once the weights are there, so the reported seconds leave out download and
            // loading. It is shared because the completion closure reads it after this callback
            // has returned.
            auto started = std::make_shared<QElapsedTimer>();
            started->start();

            LlamaContext::Sampling sampling;
            sampling.temperature = float(request.temperature);
            // Top-p 1, top-k 0 and min-p 0 are the customary neutral settings that filter out no
            // tokens, which leaves the requested temperature to shape the choice.
            sampling.topP = 1.0f;
            sampling.topK = 0;
            sampling.minP = 0.0f;
            const auto onPartial = request.onPartialText;
            const auto onProgress = request.onProgress;
            runToCompletion<Result<QString>>(
                guard.data(),
                [model = weights.value(), deps, spec, instructions = request.systemPrompt, userMessage, sampling,
                 onPartial, onProgress, token]() -> Result<QString> {
                    return guarded(
                        [&]() -> Result<QString> {
                            StreamRateLimiter limiter(StreamRateLimiter::streamInterval, deps.uptime);
                            QString accumulated;
                            // Progress is signalled before the test for an empty piece, so it also
                            // fires while no text is coming out.
                            auto onPiece = [&](const QString& piece) {
                                if (onProgress)
                                    onProgress();
                                if (piece.isEmpty())
                                    return;
                                accumulated += piece;
                                // Each update carries the whole text so far and not just the new
                                // piece: after "Pain" and " relieved" the text to be cleaned is
                                // "Pain relieved". Updates held back by the limiter lose nothing,
                                // as the final response is built from the full text.
                                if (onPartial && limiter.shouldEmit())
                                    onPartial(spec.cleaned(accumulated));
                            };
                            Result<void> generated = deps.generate(*model, instructions, userMessage, sampling,
                                                                   spec.contextTokens, onPiece, token.flag());
                            if (!generated)
                                return generated.error();
                            return accumulated;
                        },
                        [](const char* what) -> Result<QString> { return internalError(what); });
                },
                [spec, token, started, finish](Result<QString> generated) {
                    // Checked before the result, because a cancelled generation can come back as a
                    // success with half a note or as some other error. Both must be reported as
                    // cancelled.
                    if (token.isCancelled())
                        return finish(Error::cancelled());
                    if (!generated)
                        return finish(generated.error());
                    const QString text = spec.cleaned(generated.value());
                    // Tested after cleaning, so a reply that consists only of what cleaning
                    // removes is an error and not an empty note.
                    if (text.isEmpty())
                        return finish(EnhanceRun::emptyReplyError());
                    EnhanceResponse response;
                    response.enhancedText = text;
                    response.modelLabel = spec.responseLabel;
                    response.usedProviderId = EnhanceProviderID::localModel;
                    // Nanoseconds to seconds: 2,500,000,000 becomes 2.5.
                    response.llmCallSeconds = double(started->nsecsElapsed()) / 1e9;
                    finish(response);
                });
        });
}

} // namespace vantrel
