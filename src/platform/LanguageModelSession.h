// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Result.h"
#include "platform/SystemLanguageModel.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

namespace vantrel {

class GenerationSchema;

struct GenerationOptions {
    double temperature = 0.7;
    double topP = 1.0;            ///< 1: off
    std::optional<uint32_t> seed; ///< none: a random seed
};

/// Why a reply was not given.
struct GenerationError {
    enum class Kind {
        exceededContextWindowSize, ///< prompt and reply reserve, or the reply, went past the window
        unavailable,               ///< the model cannot run now (see SystemLanguageModel::availability)
        failed,                    ///< loading or decoding failed; `error` says what
        cancelled,
    };
    Kind kind = Kind::failed;
    QString debugDescription; ///< technical, never clinical text
    Error error;              ///< the failure for people (or Error::cancelled())
};

/// The whole reply, or why there is none.
using GenerationResult = std::variant<QString, GenerationError>;

/**
 * One conversation setting of the system model: its instructions. Each call is one turn from an empty
 * context of `contextTokens` tokens (the system model's own unless told otherwise), generated on the thread
 * pool; `done` runs once on `context`'s thread (skipped only when `context` is gone). Snapshots carry the
 * whole reply so far and come from the generating thread.
 */
class LanguageModelSession {
public:
    using Snapshot = std::function<void(const QString& textSoFar)>;
    /// A step of the turn: a stretch of the prompt read or a token written (LlamaContext::generate).
    using Progress = std::function<void()>;
    using Done = std::function<void(GenerationResult)>;

    LanguageModelSession(SystemLanguageModel::Weights weights, QString instructions,
                         int contextTokens = SystemLanguageModel::contextTokens)
        : m_weights(std::move(weights)), m_instructions(std::move(instructions)), m_contextTokens(contextTokens) {}

    void respond(const QString& prompt, const GenerationOptions& options, QObject* context, const CancelToken& token,
                 Done done) const;
    /// As respond(), with the reply so far to `onSnapshot` and every step to `onProgress` (both optional).
    void streamResponse(const QString& prompt, const GenerationOptions& options, Snapshot onSnapshot, QObject* context,
                        const CancelToken& token, Done done, Progress onProgress = {}) const;
    /// A reply held to `schema` (described in the instructions, decoding held to its grammar): JSON text.
    void respond(const QString& prompt, const GenerationSchema& schema, const GenerationOptions& options,
                 QObject* context, const CancelToken& token, Done done) const;

private:
    void run(const QString& prompt, const GenerationSchema* schema, const GenerationOptions& options,
             Snapshot onSnapshot, Progress onProgress, QObject* context, const CancelToken& token, Done done) const;

    SystemLanguageModel::Weights m_weights;
    QString m_instructions;
    int m_contextTokens;
};

} // namespace vantrel
