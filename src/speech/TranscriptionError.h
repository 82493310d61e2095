// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"

#include <QString>

namespace vantrel {

/**
 * The speech provider's own failures. It carries no user-facing sentence: where a status or log line shows
 * one, it shows description(), which names the case and, for the cases with a message, includes it.
 */
class TranscriptionError {
public:
    enum class Code {
        notImplemented,        ///< an operation the engine does not offer was asked for
        modelLoadFailed,       ///< the model could not be obtained or loaded; message: the underlying error
        audioFormatUnsupported ///< streamed audio could not be put into the recogniser's input format
    };

    static TranscriptionError notImplemented(QString message) { return {Code::notImplemented, std::move(message)}; }
    static TranscriptionError modelLoadFailed(QString message) { return {Code::modelLoadFailed, std::move(message)}; }
    static TranscriptionError audioFormatUnsupported() { return {Code::audioFormatUnsupported, {}}; }

    Code code() const { return m_code; }
    /// Empty for audioFormatUnsupported.
    const QString& message() const { return m_message; }

    /// "notImplemented: <message>", "modelLoadFailed: <message>" or "audioFormatUnsupported".
    QString description() const;

    /// As the error value that results and events carry: the description is its message.
    Error toError() const;

    /// What made a model load fail, as the store said it (its sentence names the cause and the next step):
    /// the message of a modelLoadFailed error value, any other error's message unchanged.
    static QString modelLoadCause(const Error& error);

    bool operator==(const TranscriptionError&) const = default;

private:
    TranscriptionError(Code code, QString message) : m_code(code), m_message(std::move(message)) {}

    Code m_code;
    QString m_message;
};

} // namespace vantrel
