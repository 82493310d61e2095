// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/CloudBoundText.h"

#include "core/Log.h"
#include "core/Settings.h"
#include "enhance/PlaceholderLookalikes.h"

#include <QLocale>
#include <QPointer>

#include <algorithm>

VANTREL_LOG_CATEGORY(lcPrivacy, "Privacy")

namespace vantrel {

namespace {

const QString notSentLead =
    QStringLiteral("The transcript was not sent to the cloud: patient-identifier redaction is on, ");

Error notSentError(const TranscriptPreprocessor::Diagnostics& diagnostics) {
    const QString why = diagnostics.fmTried
                            ? QStringLiteral("the on-device check for names and addresses failed (%1)")
                                  .arg(diagnostics.fmError.value_or(QString()))
                            : QStringLiteral("the on-device model that finds names and addresses is not available");
    return Error::failure(notSentLead + QStringLiteral("and %1. Download the local model, or turn off redaction in "
                                                       "Settings \u25B8 Privacy.")
                                            .arg(why),
                          CloudBoundText::notSentDetail());
}

Error unfoundNamesError() {
    return Error::failure(notSentLead + QStringLiteral("and the on-device check found no names, although the text "
                                                       "holds capitalised words that look like names. Check the text "
                                                       "for names, or send with pattern-only redaction."),
                          CloudBoundText::unfoundNamesDetail());
}

QString unfoundNamesWarning() {
    return QStringLiteral("The on-device check found no names, although the text held words that look like names; "
                          "they were sent as written.");
}

Error consentDeclinedError(CloudService service) {
    return Error::failure(QStringLiteral("Nothing was sent to %1: sending was not confirmed, so the session stayed on "
                                         "this computer.")
                              .arg(serviceName(service)),
                          CloudBoundText::consentDeclinedDetail());
}

std::optional<QString> drugCorrectionWarning(const TranscriptPreprocessor::Diagnostics& diagnostics) {
    if (diagnostics.fmRanSuccessfully)
        return std::nullopt;
    return QStringLiteral("Drug-name correction did not run (%1); drug names were sent as dictated.")
        .arg(diagnostics.fmError.value_or(QStringLiteral("on-device model unavailable")));
}

std::optional<QString> joined(const QStringList& warnings) {
    if (warnings.isEmpty())
        return std::nullopt;
    return warnings.join(QLatin1Char(' '));
}

void logCounts(const TranscriptPreprocessor::PreprocessingResult& result) {
    const TranscriptPreprocessor::Diagnostics& d = result.diagnostics;
    qCInfo(lcPrivacy,
           "pre-pass: %lld pattern spans, %lld entities, %lld drug corrections, on-device %s (%lld chunks, "
           "%.2f s), %.2f s in all",
           qlonglong(d.regexSpanCount), qlonglong(result.entityMap.entries().size()),
           qlonglong(result.drugSpans.size()), d.fmRanSuccessfully ? "ran" : (d.fmTried ? "failed" : "not tried"),
           qlonglong(d.fmChunkCount), d.fmElapsedSeconds, d.totalElapsedSeconds);
}

} // namespace

QString CloudBoundText::Prepared::sendingStatus() const {
    return redactedAnything() ? QStringLiteral("Sending redacted transcript to cloud")
                              : QStringLiteral("Sending transcript to cloud");
}

CloudBoundText::Prepared::Restored CloudBoundText::Prepared::restore(const QString& reply) const {
    if (!prePass)
        return {reply, {}};
    const EntityMap& map = prePass->entityMap;
    Restored restored = map.restore(reply);
    // With nothing redacted, a placeholder-shaped word cannot be one of this run's.
    if (!redactedAnything()) {
        restored.leftovers.clear();
        return restored;
    }
    if (map.style() != EntityMap::Style::bracketedToken)
        return restored;
    // Read in the reply, not the restored text, whose put-back originals may run on into a kind's word ("DOB
    // 5 March 1990"); a stretch the map put back is gone from the restored text.
    for (const QString& lookalike :
         placeholderLookalikes(reply, map.issuedPlaceholders(), prePass->correctedTranscript)) {
        if (!restored.leftovers.contains(lookalike) && restored.text.contains(lookalike))
            restored.leftovers.append(lookalike);
    }
    std::stable_sort(restored.leftovers.begin(), restored.leftovers.end(),
                     [&restored](const QString& a, const QString& b) {
                         return restored.text.indexOf(a) < restored.text.indexOf(b);
                     });
    return restored;
}

std::optional<QString> CloudBoundText::Prepared::replyWarning(const Restored& restored) const {
    QStringList warnings;
    if (warning)
        warnings.append(*warning);
    if (!restored.leftovers.isEmpty())
        warnings.append(leftoverWarning(restored.leftovers));
    return joined(warnings);
}

std::optional<PrivacyMetrics> CloudBoundText::Prepared::metrics() const {
    if (!prePass)
        return std::nullopt;
    const TranscriptPreprocessor::Diagnostics& d = prePass->diagnostics;
    PrivacyMetrics metrics;
    metrics.totalSeconds = d.totalElapsedSeconds;
    metrics.fmSeconds = d.fmElapsedSeconds;
    metrics.fmChunkCount = d.fmChunkCount;
    metrics.fmRanSuccessfully = d.fmRanSuccessfully;
    metrics.regexSpanCount = d.regexSpanCount;
    metrics.entityCount = prePass->entityMap.entries().size();
    metrics.drugSpanCount = prePass->drugSpans.size();
    return metrics;
}

CloudBoundText::CloudBoundText(const Settings& settings, OnDeviceAnalysisPass::Model model)
    : m_settings(settings), m_model(std::move(model)) {}

QString CloudBoundText::notSentDetail() { return QStringLiteral("redaction on, on-device check unavailable"); }

QString CloudBoundText::unfoundNamesDetail() { return QStringLiteral("redaction on, on-device check found no person"); }

bool CloudBoundText::isRefusal(const Error& error) {
    return error.detail == notSentDetail() || error.detail == unfoundNamesDetail();
}

QString CloudBoundText::consentDeclinedDetail() { return QStringLiteral("send not confirmed"); }

QList<DetectedSpan> CloudBoundText::patientIdentifiers(const PatientIdentity& patient) {
    QList<DetectedSpan> spans;
    const auto add = [&spans](SpanCategory category, const QString& text) {
        if (!text.trimmed().isEmpty())
            spans.append(DetectedSpan{category, text.trimmed(), std::nullopt});
    };
    // The name stands also for its given name and surname said alone (EntityMap::redact).
    add(SpanCategory::personName, patient.name);
    add(SpanCategory::dateOfBirth, patient.dob);
    add(SpanCategory::phoneNumber, patient.mobile);
    add(SpanCategory::address, patient.address);
    return spans;
}

bool CloudBoundText::isNotSentMessage(const QString& message) { return message.startsWith(notSentLead); }

bool CloudBoundText::isUnfoundNamesRefusal(const Error& error) { return error.detail == unfoundNamesDetail(); }

QString CloudBoundText::patternOnlyWarning(const TranscriptPreprocessor::PreprocessingResult& prePass) {
    const TranscriptPreprocessor::Diagnostics& diagnostics = prePass.diagnostics;
    const QString why = diagnostics.fmTried
                            ? QStringLiteral("could not finish (%1)").arg(diagnostics.fmError.value_or(QString()))
                            : QStringLiteral("is not available on this computer");
    const qsizetype hidden = prePass.entityMap.entries().size();
    const QString found = hidden == 0   ? QStringLiteral("none was found")
                          : hidden == 1 ? QStringLiteral("1 was found and hidden")
                                        : QStringLiteral("%1 were found and hidden").arg(QLocale().toString(hidden));
    return QStringLiteral("Names and addresses may have been sent to the cloud. The on-device check that finds them "
                          "%1, so only details with a fixed form (phone numbers, email addresses, dates of birth, "
                          "Medicare numbers) were looked for: %2. Check the note before you share it; to have names "
                          "found next time, download the local model.")
        .arg(why, found);
}

QString CloudBoundText::leftoverWarning(const QStringList& leftovers) {
    return QStringLiteral("The reply holds placeholders that were not put back (%1): check the note for names or "
                          "details the model changed.")
        .arg(leftovers.join(QStringLiteral(", ")));
}

void CloudBoundText::prepare(const QString& text, const Options& options, std::function<void(const QString&)> progress,
                             QObject* context, const CancelToken& token,
                             std::function<void(Result<Prepared>)> done) const {
    if (!m_consent)
        return prepareAllowed(text, options, std::move(progress), context, token, std::move(done));
    QPointer<QObject> guard(context);
    m_consent(
        options.destination, context, token,
        [this, guard, text, options, progress = std::move(progress), token, done = std::move(done)](bool allowed) {
            if (!guard)
                return;
            if (token.isCancelled())
                return done(Error::cancelled());
            if (!allowed)
                return done(consentDeclinedError(options.destination.service));
            // Read after the answer: the clinician may have switched redaction on in the question.
            prepareAllowed(text, options, progress, guard, token, done);
        });
}

void CloudBoundText::prepareAllowed(const QString& text, const Options& options,
                                    std::function<void(const QString&)> progress, QObject* context,
                                    const CancelToken& token, std::function<void(Result<Prepared>)> done) const {
    TranscriptPreprocessor::Options pass;
    pass.correctDrugs = m_settings.value(SettingsKeys::correctDrugs);
    pass.redact = m_settings.value(SettingsKeys::redactPII);
    if (pass.redact && m_patient) {
        if (const std::optional<PatientIdentity> patient = m_patient())
            pass.knownIdentifiers = patientIdentifiers(*patient);
    }
    if (!pass.correctDrugs && !pass.redact) {
        postTo(context, [text, token, done = std::move(done)] {
            done(token.isCancelled() ? Result<Prepared>(Error::cancelled())
                                     : Prepared{text, std::nullopt, std::nullopt});
        });
        return;
    }
    TranscriptPreprocessor::preprocess(
        m_model, text, pass, std::move(progress), context, token,
        [pass, options, token, done = std::move(done)](TranscriptPreprocessor::PreprocessingResult result) {
            logCounts(result);
            if (token.isCancelled())
                return done(Error::cancelled());
            const TranscriptPreprocessor::Diagnostics& diagnostics = result.diagnostics;
            QStringList warnings;
            if (pass.redact && !diagnostics.fmRanSuccessfully) {
                if (!options.allowPatternOnly)
                    return done(notSentError(diagnostics));
                warnings.append(patternOnlyWarning(result));
            } else if (pass.redact && diagnostics.fmMissedNameLikeWords) {
                if (!options.allowPatternOnly)
                    return done(unfoundNamesError());
                warnings.append(unfoundNamesWarning());
            }
            if (pass.correctDrugs) {
                if (const std::optional<QString> warning = drugCorrectionWarning(diagnostics))
                    warnings.append(*warning);
            }
            const QString outgoing = result.redactedTranscript;
            done(Prepared{outgoing, std::move(result), joined(warnings)});
        });
}

} // namespace vantrel
