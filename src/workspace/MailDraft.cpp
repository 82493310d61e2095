// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/MailDraft.h"

#include "core/Graphemes.h"
#include "workspace/NoteFocus.h"

#include <QRegularExpression>

namespace vantrel {

namespace {

// Composes the draft from plain values: a subject taken from the focused version or the text, then
// a link joining subject and body. The limit applies only to subjects cut from the text; a
// version's title is used at full length.
constexpr int subjectCharacterLimit = 60;

/// Every value byte outside the unreserved set is percent-encoded, so "&", "=", "+" and "#" in a note
/// reach the mail client as text.
QByteArray queryValue(const QString& value) { return QUrl::toPercentEncoding(value); }

} // namespace

QString MailDraft::subject(const QString& trimmedText, const QList<TranscriptVersion>& versions,
                           const std::optional<QUuid>& selectedVersionId) {
    if (const TranscriptVersion* version = NoteFocus::focusedVersion(versions, selectedVersionId))
        return version->title;
    static const QRegularExpression lineBreaks(QStringLiteral("\r\n|[\n\v\f\r\u0085\u2028\u2029]"));
    const QStringList lines = trimmedText.split(lineBreaks, Qt::SkipEmptyParts);
    // Text made only of line breaks leaves no lines, so the text itself stands in.
    const QString firstLine = lines.isEmpty() ? trimmedText : lines.first();
    const QString cut = graphemes::prefix(firstLine, subjectCharacterLimit);
    return cut.isEmpty() ? QStringLiteral("Dictation") : cut;
}

QUrl MailDraft::mailtoUrl(const QString& subject, const QString& body) {
    const QByteArray encoded = "mailto:?subject=" + queryValue(subject) + "&body=" + queryValue(body);
    // The bytes are already encoded, so they are parsed as they are: a line break in the body
    // stays %0A.
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

} // namespace vantrel
