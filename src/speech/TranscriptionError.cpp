// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/TranscriptionError.h"

namespace vantrel {

// Turns an error into one line of text that starts with the name of its case, and can take the
// model-load prefix off again.
QString TranscriptionError::description() const {
    switch (m_code) {
    case Code::notImplemented:
        return QStringLiteral("notImplemented: ") + m_message;
    case Code::modelLoadFailed:
        return QStringLiteral("modelLoadFailed: ") + m_message;
    case Code::audioFormatUnsupported:
        break;
    }
    return QStringLiteral("audioFormatUnsupported");
}

Error TranscriptionError::toError() const { return Error::failure(description()); }

QString TranscriptionError::modelLoadCause(const Error& error) {
    // Must stay spelled exactly as in description(), or the prefix would remain in the text.
    const QString prefix = QStringLiteral("modelLoadFailed: ");
    return error.message.startsWith(prefix) ? error.message.mid(prefix.size()) : error.message;
}

} // namespace vantrel
