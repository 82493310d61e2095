// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/LanguageModelSession.h"

#include "core/Guarded.h"
#include "platform/GenerationSchema.h"
#include "platform/LlamaContext.h"
#include "platform/LlamaModel.h"

namespace vantrel {

namespace {

// Turns a prompt into one reply of the local model without holding up the caller. The public calls
// differ only in schema and callbacks and end in run(), which gathers what the turn needs by
// value, waits for the weights and hands generate() to a worker. generate() renders the chat
// prompt, checks its size, borrows a context from the model, gives it back and maps the way it
// stopped to a reply or a GenerationError. The small helpers build those errors.
GenerationError exceeded(QString description) {
    return {GenerationError::Kind::exceededContextWindowSize, description,
            Error::failure(QStringLiteral("The prompt is too long for the system model's context."), description)};
}

// Cancellation gets its own kind, so a caller can tell a stopped turn from a broken one. Other
// errors keep their detail as the technical text.
GenerationError failed(const Error& error) {
    if (error.isCancellation())
        return {GenerationError::Kind::cancelled, QStringLiteral("cancelled"), error};
    return {GenerationError::Kind::failed, error.detail, error};
}

Error internalError(const char* what) {
    return Error::failure(QStringLiteral("The system model stopped with an internal error."),
                          QString::fromLocal8Bit(what));
}

GenerationError unavailable() {
    return {GenerationError::Kind::unavailable, QStringLiteral("the local weights are not available"),
            Error::failure(QStringLiteral("The system model is unavailable right now."))};
}

// One turn on the worker thread: the whole prompt must leave the reply reserve free in the window.
GenerationResult generate(const LlamaModel& model, const QString& instructions, const QString& prompt,
                          const std::string& grammar, const GenerationOptions& options, int window,
                          const LanguageModelSession::Snapshot& onSnapshot,
                          const LanguageModelSession::Progress& onProgress, const std::atomic_bool* cancelled) {
    Result<std::string> text = model.chatPrompt(instructions, prompt);
    if (!text)
        return failed(text.error());
    const std::vector<int32_t> tokens = model.tokenize(text.value());
    // The count covers the rendered prompt, with instructions and template markers. With a window
    // of 4096 and a reserve of, say, 1000, a prompt of 3096 tokens passes and one of 3097 is
    // refused before a context is taken.
    if (int(tokens.size()) + SystemLanguageModel::replyReserve > window)
        return exceeded(
            QStringLiteral("the prompt is %1 tokens; with %2 kept for the reply it exceeds the %3-token window")
                .arg(tokens.size())
                .arg(SystemLanguageModel::replyReserve)
                .arg(window));
    Result<std::unique_ptr<LlamaContext>> context = model.takeContext(window, LlamaContext::defaultThreads());
    if (!context)
        return failed(context.error());
    LlamaContext::Sampling sampling;
    // These replace the defaults of LlamaContext::Sampling (temperature 0.3 there, 0.7 in
    // GenerationOptions). topK and minP are not set here and stay off.
    sampling.temperature = float(options.temperature);
    sampling.topP = float(options.topP);
    sampling.seed = options.seed;
    sampling.grammar = grammar;
    QString reply;
    auto onText = [&](const std::string& piece) {
        // Converting piece by piece works because the context hands over whole UTF-8 characters;
        // one split across two pieces would be garbled.
        reply += QString::fromStdString(piece);
        if (onSnapshot)
            onSnapshot(reply);
    };
    Result<LlamaContext::Outcome> outcome = context.value()->generate(tokens, sampling, onText, cancelled, onProgress);
    // Handed back before the outcome is looked at, so a failed or cancelled turn also leaves its
    // context for later turns. If a decode failed, its cache has already been emptied.
    model.returnContext(std::move(context.value()));
    if (!outcome)
        return failed(outcome.error());
    switch (outcome.value().stop) {
    case LlamaContext::Stop::cancelled:
        return failed(Error::cancelled());
    // A reply cut off by the window is an error, not a short reply: under a schema it could be
    // half a JSON object.
    case LlamaContext::Stop::contextFull:
        return exceeded(QStringLiteral("the reply reached the end of the %1-token window").arg(window));
    case LlamaContext::Stop::endOfGeneration:
        break;
    }
    return reply;
}

} // namespace

void LanguageModelSession::respond(const QString& prompt, const GenerationOptions& options, QObject* context,
                                   const CancelToken& token, Done done) const {
    run(prompt, nullptr, options, {}, {}, context, token, std::move(done));
}

void LanguageModelSession::streamResponse(const QString& prompt, const GenerationOptions& options, Snapshot onSnapshot,
                                          QObject* context, const CancelToken& token, Done done,
                                          Progress onProgress) const {
    run(prompt, nullptr, options, std::move(onSnapshot), std::move(onProgress), context, token, std::move(done));
}

// The schema goes on as a pointer, but run() reads it before returning, so it need not outlive
// this call.
void LanguageModelSession::respond(const QString& prompt, const GenerationSchema& schema,
                                   const GenerationOptions& options, QObject* context, const CancelToken& token,
                                   Done done) const {
    run(prompt, &schema, options, {}, {}, context, token, std::move(done));
}

void LanguageModelSession::run(const QString& prompt, const GenerationSchema* schema, const GenerationOptions& options,
                               Snapshot onSnapshot, Progress onProgress, QObject* context, const CancelToken& token,
                               Done done) const {
    if (!m_weights.availability().isAvailable()) {
        // The refusal is posted rather than called directly, so `done` gets it on `context`'s
        // thread like other results.
        postTo(context, [done = std::move(done)] { done(unavailable()); });
        return;
    }
    QString instructions = m_instructions;
    std::string grammar;
    if (schema) {
        // Only this call's copy grows; m_instructions stays as it was for later calls. The
        // description tells the model what to write, while the grammar limits which tokens can be
        // sampled.
        instructions +=
            QStringLiteral("\n\nReply with only JSON that matches this JSON Schema:\n") + schema->describe();
        grammar = schema->grammar();
    }
    QPointer<QObject> guard(context);
    // The callback captures copies and not `this`, so it does not depend on the session still
    // existing when the weights arrive. It is mutable so that `done` can be moved onward.
    m_weights.acquire(context, token,
                      [guard, token, instructions, prompt, grammar, options, window = m_contextTokens,
                       onSnapshot = std::move(onSnapshot), onProgress = std::move(onProgress),
                       done = std::move(done)](Result<std::shared_ptr<const LlamaModel>> weights) mutable {
                          if (!weights)
                              return done(weights.error().isCancellation() ? failed(weights.error()) : unavailable());
                          // `context` may have been destroyed during the wait for the weights;
                          // then there is nobody to answer and no turn is started.
                          if (!guard)
                              return;
                          // The captured shared pointer keeps the model loaded until the turn
                          // ends, which the borrowed context needs because it refers to its model.
                          runToCompletion<GenerationResult>(
                              guard.data(),
                              [model = weights.value(), instructions, prompt, grammar, options, window, onSnapshot,
                               onProgress, token]() -> GenerationResult {
                                  // An exception becomes an ordinary failed result here, so it
                                  // still reaches `done`.
                                  return guarded(
                                      [&] {
                                          return generate(*model, instructions, prompt, grammar, options, window,
                                                          onSnapshot, onProgress, token.flag());
                                      },
                                      [](const char* what) { return failed(internalError(what)); });
                              },
                              [token, done = std::move(done)](GenerationResult result) {
                                  // Checked once more at delivery: a cancel that came after the
                                  // last token but before this point still yields cancelled, not
                                  // the finished reply.
                                  done(token.isCancelled() ? failed(Error::cancelled()) : std::move(result));
                              });
                      });
}

} // namespace vantrel
