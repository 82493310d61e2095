// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"

#include <QString>

namespace vantrel {

class Settings;

/**
 * The one place where a note command's text becomes what leaves the machine, and where the reply comes back.
 *
 * Identifier redaction is not available to note commands in this build: while "vantrel.privacy.redactPII"
 * is on, nothing is sent and the command stops with a sentence saying so, never with unredacted text.
 */
class CommandCloudText {
public:
    /// Reads the privacy switch now; an error when `message` may not leave the machine.
    static Result<CommandCloudText> prepare(const QString& message, const Settings& settings);

    static Error redactionUnavailableError();

    /// What goes to the model as the user message.
    const QString& textToSend() const { return m_textToSend; }
    /// The reply as the note may use it.
    QString restoredReply(const QString& reply) const { return reply; }

private:
    explicit CommandCloudText(QString textToSend) : m_textToSend(std::move(textToSend)) {}

    QString m_textToSend;
};

} // namespace vantrel
