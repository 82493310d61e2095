// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/IntentDetector.h"

#include "actions/IntentPrompt.h"
#include "core/Json.h"

#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <utility>

namespace vantrel {

namespace {

/// One element of the reply's "intents", as the model wrote it.
struct ReplyIntent {
    QString evidence;
    // Passed on as written: parse() does not compare it with the known actions, so "other" comes
    // through too.
    QString kind;
    QString status;
    std::optional<QString> target;
};

// Expects parse() to have checked that the document is an object, and runs inside json::decode so
// that a reading failure becomes a failed result.
QList<ReplyIntent> decodeReply(const QJsonDocument& document) {
    const json::ObjectReader reply(document.object(), QStringLiteral("intent reply"));
    return reply.list<ReplyIntent>(QStringLiteral("intents"), [](const QJsonValue& value) {
        const json::ObjectReader element(value, QStringLiteral("intent"));
        return ReplyIntent{element.string(QStringLiteral("evidence")), element.string(QStringLiteral("kind")),
                           element.string(QStringLiteral("status")), element.optionalString(QStringLiteral("target"))};
    });
}

// Expects a transcript already passed through simplified(). Evidence of "refer her", a line break
// and "to endocrinology" then matches "Refer her to endocrinology" in the dictation.
std::optional<DetectedIntent> checkedIntent(const ReplyIntent& given, const QString& normalisedTranscript) {
    const QString evidence = given.evidence.trimmed();
    // The empty test is needed because every string contains the empty string, so blank evidence
    // would otherwise pass as a quote.
    if (evidence.isEmpty() || !normalisedTranscript.contains(evidence.simplified(), Qt::CaseInsensitive))
        return std::nullopt;
    const std::optional<IntentStatus> status = intentStatusNamed(given.status);
    if (!status)
        return std::nullopt;
    // A blank target is treated as absent, which keeps such intents out of the merging in parse().
    std::optional<QString> target;
    if (given.target && !given.target->trimmed().isEmpty())
        target = given.target->trimmed();
    return DetectedIntent{QUuid::createUuid(), given.kind, *status, evidence, target};
}

} // namespace

IntentDetector::Plan IntentDetector::plan(EnhanceProviderID provider, bool utilityModelOnDisk) {
    if (utilityModelOnDisk)
        return Plan::onDevice();
    if (provider == EnhanceProviderID::cloud || provider == EnhanceProviderID::bedrock)
        return Plan::cloud();
    return Plan::offerModelDownload();
}

Result<QList<DetectedIntent>> IntentDetector::parse(const QString& reply, const QString& transcript) {
    const qsizetype open = reply.indexOf(QLatin1Char('{'));
    const qsizetype close = reply.lastIndexOf(QLatin1Char('}'));
    // Also covers a missing "}", where close is -1, and a "}" that stands only before the first
    // "{".
    if (open < 0 || close <= open)
        return IntentPrompt::unparseable(reply);
    QJsonParseError parseError{};
    // For the reply: Here: {"intents": []} ok, open is 6 and close is 20, so 15 characters are
    // parsed.
    const QJsonDocument document = QJsonDocument::fromJson(reply.mid(open, close - open + 1).toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return IntentPrompt::unparseable(reply);
    const Result<QList<ReplyIntent>> decoded = json::decode<QList<ReplyIntent>>([&] { return decodeReply(document); });
    if (!decoded.ok())
        return IntentPrompt::unparseable(reply);

    // Normalised once here, not for each intent.
    const QString normalisedTranscript = transcript.simplified();
    QList<DetectedIntent> intents;
    QSet<QString> targetKeys;
    for (const ReplyIntent& given : decoded.value()) {
        // Checked before the duplicate test, so a dropped intent does not claim the key of a later
        // valid one.
        std::optional<DetectedIntent> intent = checkedIntent(given, normalisedTranscript);
        if (!intent)
            continue;
        // Only targeted intents are merged: several follow-ups without a target are each a task of their own.
        if (intent->target) {
            // Kind and target together form the key: "Endocrinology" and "endocrinology" both give
            // "referral|endocrinology", while the same target under another kind stays separate.
            const QString key = intent->kind + QLatin1Char('|') + intent->target->toLower();
            if (targetKeys.contains(key))
                continue;
            targetKeys.insert(key);
        }
        intents.append(std::move(*intent));
    }
    return intents;
}

// Filters separately from parse(), whose result keeps intents of every recognised status.
QList<DetectedIntent> IntentDetector::actionableIntents(const QList<DetectedIntent>& intents) {
    QList<DetectedIntent> actionable;
    std::copy_if(intents.cbegin(), intents.cend(), std::back_inserter(actionable),
                 [](const DetectedIntent& intent) { return intent.status == IntentStatus::willDo; });
    return actionable;
}

} // namespace vantrel
