// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/TranscriptPreprocessor.h"

#include "core/LiteralOccurrences.h"
#include "enhance/CanonicalText.h"
#include "enhance/NameLikeWords.h"
#include "enhance/SensitivePatterns.h"

#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace vantrel {

namespace {

struct Pass {
    QString text;
    /// What the patterns and the check read, made once on the worker.
    std::optional<CanonicalText> canonical;
    TranscriptPreprocessor::Options options;
    std::optional<ProgressRelay<QString>> progress; ///< set before any work starts
    QPointer<QObject> context;
    std::function<void(TranscriptPreprocessor::PreprocessingResult)> done;
    QElapsedTimer clock;
    QList<DetectedSpan> patternSpans;
    TranscriptPreprocessor::PreprocessingResult result;

    /// Any thread: the report reaches the caller's callback on the context's thread, in order.
    void report(const QString& status) const { progress->report(status, true); }
};

QStringList textsOf(const QList<DetectedSpan>& spans) {
    QStringList texts;
    for (const DetectedSpan& span : spans)
        texts.append(span.text);
    return texts;
}

/// `spans` found in the canonical spelling of `canonical.written()`, each as the text there first spells it.
QList<DetectedSpan> asWritten(const CanonicalText& canonical, QList<DetectedSpan> spans) {
    const QList<std::optional<QString>> written = canonical.firstWritten(textsOf(spans));
    for (qsizetype index = 0; index < spans.size(); ++index) {
        if (written.at(index))
            spans[index].text = *written.at(index);
    }
    return spans;
}

/// A map of `spans` (in their order), with no regard to whether they stand anywhere.
EntityMap mapOf(const QList<DetectedSpan>& spans, EntityMap::Style style) {
    EntityMap map(style);
    for (const DetectedSpan& span : spans)
        map.registerSpan(span.type, span.text);
    return map;
}

/// The drug corrections applied to `text`: longer misspellings first, whole words only, and never inside a
/// stretch that an identifier occupies, so that a correction cannot break an identifier out of redaction. A
/// name's word said alone is the check's to judge: where it calls the word a misspelt drug, it is corrected.
QString correctDrugNames(const QString& text, const QList<DetectedSpan>& drugSpans,
                         const QList<DetectedSpan>& identifiers) {
    QStringList misspellings;
    QStringList corrections;
    for (const qsizetype index : literals::longestFirst(textsOf(drugSpans))) {
        misspellings.append(drugSpans.at(index).text);
        corrections.append(drugSpans.at(index).replacement.value_or(drugSpans.at(index).text));
    }
    const CanonicalText canonical(text);
    literals::ClaimOptions options;
    options.wholeWords = true;
    options.reserved = canonical.claim(textsOf(identifiers), EntityMap::spellingMatch());
    return literals::splice(text, canonical.toWritten(canonical.claim(misspellings, options)), corrections);
}

/// Corrections, registration and redaction, once the on-device pass has answered (or not). Worker thread.
void complete(Pass& pass, QList<DetectedSpan> deviceIdentifiers, QList<DetectedSpan> drugSpans) {
    TranscriptPreprocessor::PreprocessingResult& result = pass.result;
    const QList<DetectedSpan> known = pass.options.redact ? pass.options.knownIdentifiers : QList<DetectedSpan>{};
    // The patterns and the check read the canonical spelling; each finding is kept as the clinician wrote it.
    const CanonicalText& canonical = *pass.canonical;
    const QList<DetectedSpan> found = asWritten(canonical, pass.patternSpans + deviceIdentifiers);
    drugSpans = asWritten(canonical, std::move(drugSpans));
    const QList<DetectedSpan> identifiers = known + found;

    result.correctedTranscript = pass.text;
    if (!drugSpans.isEmpty()) {
        pass.report(QStringLiteral("Applying drug-name corrections"));
        result.correctedTranscript = correctDrugNames(pass.text, drugSpans, identifiers);
    }
    result.drugSpans = std::move(drugSpans);

    // Which identifiers stand in the corrected text: a found one as it was found, in one pass for all of them; a
    // known one wherever redaction would replace it (another case, its given name or surname alone).
    const QList<bool> foundStands = literals::occurring(result.correctedTranscript, textsOf(found));
    const auto stands = [&](qsizetype index) {
        if (index >= known.size())
            return bool(foundStands.at(index - known.size()));
        const DetectedSpan& span = known.at(index);
        return !span.text.trimmed().isEmpty() &&
               !mapOf({span}, pass.options.style).occurrencesIn(result.correctedTranscript).isEmpty();
    };
    QList<DetectedSpan> foundStanding;
    for (qsizetype index = 0; index < identifiers.size(); ++index) {
        if (!stands(index))
            continue;
        const DetectedSpan& span = identifiers.at(index);
        result.entityMap.registerSpan(span.type, span.text);
        result.piiSpans.append(span);
        if (index >= known.size())
            foundStanding.append(span);
    }

    // Judged on the text as the check read it, the session's patient left in: a check that missed even the
    // patient's name is no reason to trust what else it missed.
    TranscriptPreprocessor::Diagnostics& diagnostics = result.diagnostics;
    if (pass.options.redact && diagnostics.fmRanSuccessfully && diagnostics.fmPersonCount == 0) {
        diagnostics.nameLikeWords =
            nameLikeWords(mapOf(foundStanding, pass.options.style).redact(result.correctedTranscript));
        diagnostics.nameLikeWordsHidden = pass.options.hideNameLikeWords && !diagnostics.nameLikeWords.isEmpty();
        if (diagnostics.nameLikeWordsHidden) {
            for (const QString& words : diagnostics.nameLikeWords) {
                const DetectedSpan span{SpanCategory::personName, words, std::nullopt};
                result.entityMap.registerSpan(span.type, span.text);
                result.piiSpans.append(span);
            }
        }
    }

    result.redactedTranscript = result.correctedTranscript;
    if (pass.options.redact) {
        const qsizetype entities = result.entityMap.entries().size();
        if (entities > 0)
            pass.report(QStringLiteral("Redacting %1 PII entit%2").arg(entities).arg(entities == 1 ? "y" : "ies"));
        // Uncorrected, the text is read in the canonical spelling the patterns read.
        result.redactedTranscript = result.correctedTranscript == pass.text
                                        ? result.entityMap.redact(*pass.canonical)
                                        : result.entityMap.redact(result.correctedTranscript);
        // Which of them a pattern-only send would carry as written, read here rather than on the caller's thread.
        if (!diagnostics.nameLikeWordsHidden && !diagnostics.nameLikeWords.isEmpty()) {
            const QList<bool> standing =
                literals::occurring(result.redactedTranscript, diagnostics.nameLikeWords, EntityMap::spellingMatch());
            for (qsizetype index = 0; index < standing.size(); ++index) {
                if (standing.at(index))
                    diagnostics.nameLikeWordsLeft.append(diagnostics.nameLikeWords.at(index));
            }
        }
    }
    result.diagnostics.totalElapsedSeconds = double(pass.clock.nsecsElapsed()) / 1e9;
}

/// Completes `pass` on a worker and hands its result to its caller on the context's thread. Context's thread.
void finish(const std::shared_ptr<Pass>& pass, QList<DetectedSpan> deviceIdentifiers, QList<DetectedSpan> drugSpans) {
    runToCompletion<std::shared_ptr<Pass>>(
        pass->context,
        [pass, deviceIdentifiers = std::move(deviceIdentifiers), drugSpans = std::move(drugSpans)]() mutable {
            complete(*pass, std::move(deviceIdentifiers), std::move(drugSpans));
            return pass;
        },
        [](std::shared_ptr<Pass> completed) { completed->done(std::move(completed->result)); });
}

/// Asks the on-device model, once the text it reads is ready, and finishes with what it finds. Context's thread.
void analyze(const OnDeviceAnalysisPass::Model& model, const std::shared_ptr<Pass>& pass, const CancelToken& token) {
    if (!model.isAvailable || !model.isAvailable()) {
        if (pass->options.redact)
            pass->result.diagnostics.fmError = TranscriptPreprocessor::regexOnlyText();
        return finish(pass, {}, {});
    }
    pass->result.diagnostics.fmTried = true;
    OnDeviceAnalysisPass::analyze(
        model, pass->canonical->text(), [pass](const QString& status) { pass->report(status); }, pass->context, token,
        [pass](vantrel::Result<OnDeviceAnalysisPass::Analysis> analysis) {
            TranscriptPreprocessor::Diagnostics& diagnostics = pass->result.diagnostics;
            if (!analysis) {
                diagnostics.fmError = analysis.error().message;
                return finish(pass, {}, {});
            }
            diagnostics.fmRanSuccessfully = true;
            diagnostics.fmChunkCount = analysis.value().chunkCount;
            diagnostics.fmElapsedSeconds = analysis.value().seconds;
            diagnostics.fmPersonCount =
                std::count_if(analysis.value().piiSpans.cbegin(), analysis.value().piiSpans.cend(),
                              [](const DetectedSpan& span) { return span.type == SpanCategory::personName; });
            finish(pass, pass->options.redact ? analysis.value().piiSpans : QList<DetectedSpan>{},
                   pass->options.correctDrugs ? analysis.value().drugSpans : QList<DetectedSpan>{});
        });
}

} // namespace

QString TranscriptPreprocessor::regexOnlyText() {
    return QStringLiteral("On-device model unavailable \u2014 regex-only redaction");
}

void TranscriptPreprocessor::preprocess(const OnDeviceAnalysisPass::Model& model, const QString& text,
                                        const Options& options, std::function<void(const QString&)> progress,
                                        QObject* context, const CancelToken& token,
                                        std::function<void(PreprocessingResult)> done) {
    auto pass = std::make_shared<Pass>();
    pass->clock.start();
    pass->text = text;
    pass->options = options;
    pass->progress.emplace(context, token, std::move(progress), 0);
    pass->context = context;
    pass->done = std::move(done);
    pass->result.entityMap = EntityMap(options.style);
    pass->result.correctedTranscript = text;
    pass->result.redactedTranscript = text;

    if (!options.correctDrugs && !options.redact) {
        postTo(context, [pass] {
            pass->result.diagnostics.totalElapsedSeconds = double(pass->clock.nsecsElapsed()) / 1e9;
            pass->done(std::move(pass->result));
        });
        return;
    }
    // Everything that reads the whole text runs on a worker; only the on-device model is asked from here.
    runToCompletion<std::shared_ptr<Pass>>(
        context,
        [pass] {
            pass->canonical.emplace(pass->text);
            if (pass->options.redact) {
                pass->report(QStringLiteral("Regex PII sweep"));
                pass->patternSpans = detectSensitivePatterns(pass->canonical->text());
                pass->result.diagnostics.regexSpanCount = pass->patternSpans.size();
            }
            return pass;
        },
        [model, token](std::shared_ptr<Pass> swept) { analyze(model, swept, token); });
}

} // namespace vantrel
