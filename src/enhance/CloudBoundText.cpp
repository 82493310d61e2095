// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/CloudBoundText.h"

#include "core/LiteralOccurrences.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "enhance/PlaceholderLookalikes.h"

#include <QLocale>
#include <QPointer>

#include <algorithm>

// Decides what text may leave for the cloud and turns the reply back into readable text. A request
// first passes the consent question, if one is set, then the pre-pass with the current settings,
// and ends in either an error or a Prepared holding the outgoing text, the pre-pass result and a
// warning. The entity map inside that result links both directions, so a reply has to be restored
// by the same Prepared its text came from. Refusals are recognised afterwards by their fixed
// message parts and detail strings, which the code building them and the code testing them share.
VANTREL_LOG_CATEGORY(lcPrivacy, "Privacy")

namespace vantrel {

namespace {

// Every refusal to send starts with this text: isNotSentMessage looks for it and saidOf cuts off
// exactly its length. It stops in mid-sentence, so whatever is appended has to continue from the
// comma.
const QString notSentLead =
    QStringLiteral("The transcript was not sent to the cloud: patient-identifier redaction is on, ");

} // namespace

// Explains a refusal when redaction is on and the on-device check gave no result. `fmTried` picks
// between a check that failed, whose own error goes in the brackets, and a model that was not
// there to run. The detail string, not the wording, is what isRefusal compares.
Error CloudBoundText::notSentError(const TranscriptPreprocessor::Diagnostics& diagnostics) {
    // A check that ran and could not finish is there already: trying again is the step, not downloading it.
    const QString why =
        diagnostics.fmTried
            ? QStringLiteral("the on-device check for names and addresses could not finish (%1). Try again, or turn "
                             "off redaction in Settings \u25B8 Privacy.")
                  .arg(diagnostics.fmError.value_or(QString()))
            : QStringLiteral("the on-device model that finds names and addresses is not available. Download the "
                             "local model, or turn off redaction in Settings \u25B8 Privacy.");
    return Error::failure(notSentLead + QStringLiteral("and ") + why, CloudBoundText::notSentDetail());
}

namespace {

/// The words, each in quotation marks, separated by commas.
QString quoted(const QStringList& words) {
    QStringList quoted;
    for (const QString& word : words)
        quoted.append(QStringLiteral("\u201C%1\u201D").arg(word));
    return quoted.join(QStringLiteral(", "));
}

} // namespace

// The remedies have to stay the very end of the message, because isUnfoundNamesMessage tests for
// them there. Both values go in through one `arg` call, so a "%2" inside a quoted word is not
// taken for a placeholder.
Error CloudBoundText::unfoundNamesError(const QStringList& words) {
    return Error::failure(notSentLead + QStringLiteral("and the on-device check found no names, although the text "
                                                       "holds words that look like names: %1. %2")
                                            .arg(quoted(words), CloudBoundText::unfoundNamesRemedies()),
                          CloudBoundText::unfoundNamesDetail());
}

namespace {

/// The warning of a send with pattern-only redaction after the check found no person in a text with name-like
/// words: which of them went out as written, if any did.
QString unfoundNamesWarning(const TranscriptPreprocessor::PreprocessingResult& result) {
    // These are the words still readable in the outgoing text, which can be fewer than the
    // name-like words the check was measured against. An empty list therefore does not mean the
    // text held none, and the warning still has to be given.
    const QStringList& sent = result.diagnostics.nameLikeWordsLeft;
    if (sent.isEmpty())
        return QStringLiteral("The on-device check found no names, although the text held words that look like "
                              "names; the patient's record hid them, but other names the check missed may have been "
                              "sent.");
    return QStringLiteral("The on-device check found no names, although the text held words that look like names; "
                          "these were sent as written: %1.")
        .arg(quoted(sent));
}

// Carries a detail of its own, so isRefusal does not count a declined question among the redaction
// refusals.
Error consentDeclinedError(CloudService service) {
    return Error::failure(QStringLiteral("Nothing was sent to %1: sending was not confirmed, so the session stayed on "
                                         "this computer.")
                              .arg(serviceName(service)),
                          CloudBoundText::consentDeclinedDetail());
}

// Asks only whether the on-device pass succeeded, so a run that found nothing to correct gives no
// warning. The fallback reason covers a pass that left no error text.
std::optional<QString> drugCorrectionWarning(const TranscriptPreprocessor::Diagnostics& diagnostics) {
    if (diagnostics.fmRanSuccessfully)
        return std::nullopt;
    return QStringLiteral("Drug-name correction did not run (%1); drug names were sent as dictated.")
        .arg(diagnostics.fmError.value_or(QStringLiteral("on-device model unavailable")));
}

// An empty list becomes no value rather than an empty string, so callers can test for the presence
// of a warning.
std::optional<QString> joined(const QStringList& warnings) {
    if (warnings.isEmpty())
        return std::nullopt;
    return warnings.join(QLatin1Char(' '));
}

// Logs counts, timings and the outcome only; transcript words and identifiers must stay out of the
// log. The casts make each argument match `%lld`, since the width of qsizetype depends on the
// platform.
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

// Puts the originals back into the reply, then collects placeholders that remain, both those the
// map reports and words that merely resemble one. Without a pre-pass there is no map, so the reply
// comes back untouched with nothing left over.
CloudBoundText::Prepared::Restored CloudBoundText::Prepared::restore(const QString& reply) const {
    if (!prePass)
        return {reply, {}, {}};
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
    // 5 March 1990"). A lookalike is left where it stands in the reply outside every stretch the map put back:
    // "DOB 1" in "(DOB DOB 1)" went back as the date, and the restored "(DOB 1/3/1950)" holds no leftover.
    const QStringList lookalikes = placeholderLookalikes(reply, map.issuedPlaceholders(), prePass->correctedTranscript);
    // Runs parallel to `lookalikes`, with `needle` as the index. A word may occur several times,
    // and a single occurrence outside the put-back stretches is enough to mark it as left.
    QList<bool> left(lookalikes.size(), false);
    for (const literals::Occurrence& at : literals::claim(reply, lookalikes)) {
        // The stretches put back are disjoint and by start: only the last one starting before its end may overlap.
        const auto after =
            std::upper_bound(restored.putBack.cbegin(), restored.putBack.cend(), at.start + at.length - 1,
                             [](qsizetype end, const literals::Occurrence& back) { return end < back.start; });
        // Ends are exclusive. For a lookalike at 10 with length 5, the search finds the last
        // stretch starting at or before 14. If that one starts at 8 with length 4 it ends at 12,
        // past 10, so the two overlap and the word went back. With length 2 it ends at 10, touches
        // nothing, and the word counts as left.
        const bool wentBack =
            after != restored.putBack.cbegin() && std::prev(after)->start + std::prev(after)->length > at.start;
        left[at.needle] = left.at(at.needle) || !wentBack;
    }
    for (qsizetype index = 0; index < lookalikes.size(); ++index) {
        // The map may have reported the same word already, and the warning should name it once.
        if (left.at(index) && !restored.leftovers.contains(lookalikes.at(index)))
            restored.leftovers.append(lookalikes.at(index));
    }
    // Orders the combined list by first appearance in the restored text, so the warning follows
    // the order of the note. A word not found there has index -1 and sorts to the front, and the
    // stable sort keeps ties in their earlier order.
    std::stable_sort(restored.leftovers.begin(), restored.leftovers.end(),
                     [&restored](const QString& a, const QString& b) {
                         return restored.text.indexOf(a) < restored.text.indexOf(b);
                     });
    return restored;
}

// Joins the warning fixed at sending time with the one only the reply can give, in that order.
// Either may be absent, and with neither the result has no value.
std::optional<QString> CloudBoundText::Prepared::replyWarning(const Restored& restored) const {
    QStringList warnings;
    if (warning)
        warnings.append(*warning);
    if (!restored.leftovers.isEmpty())
        warnings.append(leftoverWarning(restored.leftovers));
    return joined(warnings);
}

// Gives no value when both redaction and drug correction were off, which keeps a run without a
// pre-pass apart from one that counted zero.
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

// Serves as an identifier: isRefusal compares it for equality, so it must stay different from the
// other detail strings.
QString CloudBoundText::notSentDetail() { return QStringLiteral("redaction on, on-device check unavailable"); }

QString CloudBoundText::unfoundNamesDetail() { return QStringLiteral("redaction on, on-device check found no person"); }

QString CloudBoundText::unfoundNamesRemedies() {
    return QStringLiteral("Send with those words hidden, check the text for names, or send with pattern-only "
                          "redaction.");
}

bool CloudBoundText::isUnfoundNamesMessage(const QString& message) { return message.endsWith(unfoundNamesRemedies()); }

// Matches the two refusals made because redaction could not be relied on. Cancellation and
// declined consent fall outside it.
bool CloudBoundText::isRefusal(const Error& error) {
    return error.detail == notSentDetail() || error.detail == unfoundNamesDetail();
}

QString CloudBoundText::consentDeclinedDetail() { return QStringLiteral("send not confirmed"); }

// Turns the patient's record into spans the pre-pass is to treat as known identifiers. Each value
// is trimmed, and a field that is empty or only blanks adds no span.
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

// Swaps the opening of a refusal for `lead` and keeps the rest, which begins with "and the
// on-device", so `lead` must read on into that. The message is tested as well as the detail
// because cutting by length is right only when the standard opening is there; a refusal already
// reworded normally comes back unchanged. The detail is kept, so isRefusal still recognises the
// result.
Error CloudBoundText::saidOf(const Error& refusal, const QString& lead) {
    if (!isRefusal(refusal) || !isNotSentMessage(refusal.message))
        return refusal;
    return Error::failure(lead + refusal.message.mid(notSentLead.size()), refusal.detail);
}

bool CloudBoundText::isUnfoundNamesRefusal(const Error& error) { return error.detail == unfoundNamesDetail(); }

// Builds the warning for a send that went ahead without a completed on-device check. Cause and
// advice both follow `fmTried`, so they cannot contradict each other: a failed check suggests
// sending again, a missing model suggests the download.
QString CloudBoundText::patternOnlyWarning(const TranscriptPreprocessor::PreprocessingResult& prePass) {
    const TranscriptPreprocessor::Diagnostics& diagnostics = prePass.diagnostics;
    const QString why = diagnostics.fmTried
                            ? QStringLiteral("could not finish (%1)").arg(diagnostics.fmError.value_or(QString()))
                            : QStringLiteral("is not available on this computer");
    const QString next = diagnostics.fmTried
                             ? QStringLiteral("to have names found, send again")
                             : QStringLiteral("to have names found next time, download the local model");
    // Zero, one and several need different sentences. Larger counts are written in the user's
    // locale, so 1234 may appear as "1,234".
    const qsizetype hidden = prePass.entityMap.entries().size();
    const QString found = hidden == 0   ? QStringLiteral("none was found")
                          : hidden == 1 ? QStringLiteral("1 was found and hidden")
                                        : QStringLiteral("%1 were found and hidden").arg(QLocale().toString(hidden));
    return QStringLiteral("Names and addresses may have been sent to the cloud. The on-device check that finds them "
                          "%1, so only details with a fixed form (phone numbers, email addresses, dates of birth, "
                          "Medicare numbers, record numbers) were looked for: %2. Check the note before you share "
                          "it; %3.")
        .arg(why, found, next);
}

QString CloudBoundText::leftoverWarning(const QStringList& leftovers) {
    return QStringLiteral("The reply holds placeholders that were not put back (%1): check the note for names or "
                          "details the model changed.")
        .arg(leftovers.join(QStringLiteral(", ")));
}

// Puts the consent question, when there is one, ahead of any work on the text. The outcome arrives
// through `done`, as a Prepared or an error.
void CloudBoundText::prepare(const QString& text, const Options& options, std::function<void(const QString&)> progress,
                             QObject* context, const CancelToken& token,
                             std::function<void(Result<Prepared>)> done) const {
    if (!m_consent)
        return prepareAllowed(text, options, std::move(progress), context, token, std::move(done));
    // The answer may come after `context` is destroyed, and the QPointer then reads as null where
    // a plain pointer would dangle. It guards `context` only: this object is captured as it is and
    // has to outlive the question.
    QPointer<QObject> guard(context);
    m_consent(
        options.destination, context, token,
        [this, guard, text, options, progress = std::move(progress), token, done = std::move(done)](bool allowed) {
            // With the context gone nobody is left to tell, so `done` is not called at all.
            if (!guard)
                return;
            // Tested before the answer, so a cancelled request is reported as cancelled even when
            // the answer was no.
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
    pass.hideNameLikeWords = options.hideNameLikeWords;
    // The patient's record is asked for only when redaction is on, since drug correction has no
    // use for it.
    if (pass.redact && m_patient) {
        if (const std::optional<PatientIdentity> patient = m_patient())
            pass.knownIdentifiers = patientIdentifiers(*patient);
    }
    if (!pass.correctDrugs && !pass.redact) {
        // With nothing to do, the text goes out as written and the Prepared has no pre-pass, which
        // restore and metrics both handle. The token is read when the posted call runs, so a
        // cancellation made in between still counts.
        postTo(context, [text, token, done = std::move(done)] {
            done(token.isCancelled() ? Result<Prepared>(Error::cancelled())
                                     : Prepared{text, std::nullopt, std::nullopt});
        });
        return;
    }
    // The callback keeps its own copy of `pass`, so the result is judged by the settings the pass
    // started with even if they change while it runs.
    TranscriptPreprocessor::preprocess(
        m_model, text, pass, std::move(progress), context, token,
        [pass, options, token, done = std::move(done)](TranscriptPreprocessor::PreprocessingResult result) {
            logCounts(result);
            if (token.isCancelled())
                return done(Error::cancelled());
            const TranscriptPreprocessor::Diagnostics& diagnostics = result.diagnostics;
            QStringList warnings;
            // Without a successful check, names may still be in the text. This stops the send
            // unless the caller has accepted pattern-only redaction, which turns the refusal into
            // a warning. Drug correction alone never refuses.
            if (pass.redact && !diagnostics.fmRanSuccessfully) {
                if (!options.allowPatternOnly)
                    return done(notSentError(diagnostics));
                warnings.append(patternOnlyWarning(result));
            } else if (pass.redact && !diagnostics.nameLikeWords.isEmpty() && !diagnostics.nameLikeWordsHidden) {
                // Here the check did finish but found no names, while name-like words stand
                // unhidden. The same option decides between refusing and warning.
                if (!options.allowPatternOnly)
                    return done(unfoundNamesError(diagnostics.nameLikeWords));
                warnings.append(unfoundNamesWarning(result));
            }
            // Independent of the redaction branches, so one failed pass can give two warnings,
            // joined in this order.
            if (pass.correctDrugs) {
                if (const std::optional<QString> warning = drugCorrectionWarning(diagnostics))
                    warnings.append(*warning);
            }
            // Copied out before `result` is moved into the Prepared, which keeps the entity map
            // for restoring the reply. `diagnostics` refers into `result` and must not be read
            // after that move.
            const QString outgoing = result.redactedTranscript;
            done(Prepared{outgoing, std::move(result), joined(warnings)});
        });
}

} // namespace vantrel
