// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/TranscriptVersion.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace vantrel {

/// The e-mail draft of the focused note: a mailto link with a subject and a body and no recipient.
class MailDraft {
public:
    /**
     * The selected version's title as it stands (even empty); without a selected version the first
     * non-empty line of `trimmedText` cut to 60 characters, or "Dictation" when that is empty.
     */
    static QString subject(const QString& trimmedText, const QList<TranscriptVersion>& versions,
                           const std::optional<QUuid>& selectedVersionId);
    /// mailto:?subject=…&body=… with both values percent-encoded as query values.
    static QUrl mailtoUrl(const QString& subject, const QString& body);
};

} // namespace vantrel
