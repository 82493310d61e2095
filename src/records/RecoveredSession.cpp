// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/RecoveredSession.h"

#include "core/Json.h"

namespace vantrel {

namespace {

// Writes the open session into a versioned JSON envelope and rebuilds it from there. The snippets
// of the context cart are converted by the helpers here, while the history item and the detected
// intents use their own conversions. Reading checks the schema name first and throws at the first
// bad value, so a caller gets either a complete session or none. This name is both written and
// compared, so changing it makes copies already stored unreadable.
const QString schema = QStringLiteral("session-recovery.v1");

// The stored word for a source; sourceFrom() must know each word returned here. The switch has no
// default, so a compiler can warn when a new source is not handled.
QString sourceText(SnippetSource source) {
    switch (source) {
    case SnippetSource::pdf:
        return QStringLiteral("pdf");
    case SnippetSource::evidence:
        return QStringLiteral("evidence");
    case SnippetSource::pasted:
        break;
    }
    return QStringLiteral("pasted");
}

// Matches exactly, including case. An unknown word throws instead of falling back to pasted, so a
// snippet is never restored with the wrong source.
SnippetSource sourceFrom(const QString& text) {
    if (text == QLatin1String("pdf"))
        return SnippetSource::pdf;
    if (text == QLatin1String("evidence"))
        return SnippetSource::evidence;
    if (text == QLatin1String("pasted"))
        return SnippetSource::pasted;
    throw json::DecodeError("Snippet: unknown source");
}

// Writes one cart entry. The keys must stay in step with snippetFrom(), which reads them back.
QJsonObject snippetJson(const Snippet& snippet) {
    QJsonObject object{{QStringLiteral("id"), json::uuidText(snippet.id)},
                       {QStringLiteral("title"), snippet.title},
                       {QStringLiteral("body"), snippet.body},
                       {QStringLiteral("enabled"), snippet.enabled},
                       {QStringLiteral("sortOrder"), QJsonValue(snippet.sortOrder)},
                       {QStringLiteral("createdAt"), json::referenceDate(snippet.createdAt)},
                       {QStringLiteral("updatedAt"), json::referenceDate(snippet.updatedAt)},
                       {QStringLiteral("source"), sourceText(snippet.source)},
                       {QStringLiteral("truncated"), snippet.truncated}};
    json::putOptional(object, QStringLiteral("description"), snippet.description);
    // The key is left out when there was no cleanup, and that absence is how snippetFrom() knows
    // to leave `cleanup` unset.
    if (snippet.cleanup)
        object.insert(QStringLiteral("cleanup"), QJsonObject{{QStringLiteral("original"), snippet.cleanup->original},
                                                             {QStringLiteral("cleaned"), snippet.cleanup->cleaned}});
    return object;
}

// The inverse of snippetJson(). Only the description and the cleanup may be missing; the other
// fields are required.
Snippet snippetFrom(const QJsonValue& value) {
    const json::ObjectReader reader(value, QStringLiteral("Snippet"));
    Snippet snippet;
    snippet.id = reader.uuid(QStringLiteral("id"));
    snippet.title = reader.string(QStringLiteral("title"));
    snippet.description = reader.optionalString(QStringLiteral("description"));
    snippet.body = reader.string(QStringLiteral("body"));
    snippet.enabled = reader.boolean(QStringLiteral("enabled"));
    snippet.sortOrder = reader.integer(QStringLiteral("sortOrder"));
    snippet.createdAt = reader.referenceDate(QStringLiteral("createdAt"));
    snippet.updatedAt = reader.referenceDate(QStringLiteral("updatedAt"));
    snippet.source = sourceFrom(reader.string(QStringLiteral("source")));
    snippet.truncated = reader.boolean(QStringLiteral("truncated"));
    // Once a cleanup object is present, both of its texts are required, so a snippet cannot come
    // back with only one of them.
    if (const std::optional<json::ObjectReader> cleanup = reader.optionalObject(QStringLiteral("cleanup")))
        snippet.cleanup =
            SnippetCleanup{cleanup->string(QStringLiteral("original")), cleanup->string(QStringLiteral("cleaned"))};
    return snippet;
}

} // namespace

QJsonObject RecoveredSession::toJson() const {
    QJsonArray cart;
    for (const Snippet& snippet : contextCart)
        cart.append(snippetJson(snippet));
    QJsonArray intents;
    for (const DetectedIntent& intent : detectedIntents)
        intents.append(intent.toJson());
    // A QSet has no fixed order, so two writes of the same session may list these ids differently.
    // That is harmless, as reading puts them back into a set.
    QJsonArray dismissed;
    for (const QUuid& id : dismissedIntentIds)
        dismissed.append(json::uuidText(id));
    QJsonObject object{{QStringLiteral("schema"), schema},           {QStringLiteral("session"), item.toJson()},
                       {QStringLiteral("inHistory"), inHistory},     {QStringLiteral("contextCart"), cart},
                       {QStringLiteral("detectedIntents"), intents}, {QStringLiteral("dismissedIntentIds"), dismissed}};
    // Stored only when a version is selected; without the key the session reopens on the original
    // transcript.
    json::putOptional(object, QStringLiteral("selectedVersionId"), selectedVersionId);
    return object;
}

RecoveredSession RecoveredSession::fromJson(const QJsonValue& value) {
    const json::ObjectReader reader(value, QStringLiteral("RecoveredSession"));
    // Comes before the other fields are read, so an envelope of another layout is refused as such
    // and not reported as some missing field.
    if (reader.string(QStringLiteral("schema")) != schema)
        throw json::DecodeError("RecoveredSession: another schema");
    RecoveredSession session;
    // The item is passed on as a raw value because DictationHistoryItem does its own strict
    // decoding; its DecodeError passes through to the caller.
    session.item = DictationHistoryItem::fromJson(reader.raw().value(QStringLiteral("session")));
    session.inHistory = reader.boolean(QStringLiteral("inHistory"));
    session.contextCart = reader.list<Snippet>(QStringLiteral("contextCart"), &snippetFrom);
    session.selectedVersionId = reader.optionalUuid(QStringLiteral("selectedVersionId"));
    // The two view lists may be missing, as in copies written before they were kept, and then stay
    // empty. A list that is present is read strictly.
    if (reader.has(QStringLiteral("detectedIntents")))
        session.detectedIntents =
            reader.list<DetectedIntent>(QStringLiteral("detectedIntents"), &DetectedIntent::fromJson);
    if (reader.has(QStringLiteral("dismissedIntentIds"))) {
        for (const QJsonValue& id : reader.array(QStringLiteral("dismissedIntentIds"))) {
            // One entry that does not parse as an id fails the whole copy, rather than being
            // skipped. Repeated ids collapse into one in the set.
            const std::optional<QUuid> uuid = json::parseUuid(id.toString());
            if (!uuid)
                throw json::DecodeError("RecoveredSession: a dismissed suggestion without an id");
            session.dismissedIntentIds.insert(*uuid);
        }
    }
    return session;
}

} // namespace vantrel
