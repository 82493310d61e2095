// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "enhance/EntityMap.h"
#include "enhance/OnDeviceAnalysisPass.h"
#include "records/DetectedSpan.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vantrel {

/**
 * The privacy pre-pass run on the machine before text goes to a cloud model. Drug correction rewrites the
 * misspelt drug names the on-device model finds (whole words only, never inside an identifier); redaction
 * replaces the identifiers that the fixed patterns and the on-device model find, every spelling of each, with
 * the placeholders of an EntityMap. The patterns and the on-device model read the text in its canonical
 * spelling (CanonicalText), so that one identifier is found however its apostrophes, dashes, spaces and
 * accents are written; spans, corrections and redaction keep the clinician's own characters.
 *
 * It never fails: when the on-device pass cannot run, the result says why in `fmError` and carries the
 * pattern spans alone. Deciding whether such a result may be sent is the caller's business.
 */
class TranscriptPreprocessor {
public:
    struct Options {
        bool correctDrugs = false;
        bool redact = false;
        EntityMap::Style style = EntityMap::Style::bracketedToken;
        /// Identifiers known before any pass (the session's patient): with redaction on, each one the text
        /// holds (wherever redaction would replace it) is registered first, whatever the passes find.
        QList<DetectedSpan> knownIdentifiers;
        /// With redaction on, when the on-device check finds no person: the words shaped like names
        /// (Diagnostics::nameLikeWords) are hidden too, as person names.
        bool hideNameLikeWords = false;
    };

    struct Diagnostics {
        qint64 regexSpanCount = 0; ///< pattern spans before any filtering; 0 when redaction is off
        bool fmTried = false;      ///< the on-device model was available and asked
        bool fmRanSuccessfully = false;
        qint64 fmChunkCount = 0;  ///< 0 unless the pass succeeded
        qint64 fmPersonCount = 0; ///< person names among the on-device identifiers (0 unless it succeeded)
        /// With redaction on, the on-device pass ran and found no person, yet the text as it read it (the found
        /// identifiers replaced, the known ones left in) holds these words shaped like names (nameLikeWords()).
        QStringList nameLikeWords;
        bool nameLikeWordsHidden = false; ///< they were hidden too (Options::hideNameLikeWords)
        /// Those of them that stand in the redacted text (none when hidden): sent as written.
        QStringList nameLikeWordsLeft;
        double fmElapsedSeconds = 0;
        double totalElapsedSeconds = 0;
        std::optional<QString> fmError; ///< why the on-device pass did not contribute, when worth saying
    };

    struct PreprocessingResult {
        QString correctedTranscript; ///< the input after drug corrections
        QString redactedTranscript;  ///< the corrected text with the map's identifiers replaced
        EntityMap entityMap;
        QList<DetectedSpan> piiSpans;  ///< registered identifiers: known ones, pattern spans, then on-device ones
        QList<DetectedSpan> drugSpans; ///< the on-device drug spans when correction is on
        Diagnostics diagnostics;
    };

    /// "On-device model unavailable — regex-only redaction"
    static QString regexOnlyText();

    /**
     * Runs the pre-pass on `text`. Progress texts, in order: "Regex PII sweep", the on-device pass's chunk
     * lines, "Applying drug-name corrections", "Redacting n PII entit(y|ies)". `done` runs once on `context`'s
     * thread; a cancelled token ends the on-device pass early, as its failure. Everything but the on-device model's
     * turns runs on a worker, progress included; the callback is called on `context`'s thread.
     */
    static void preprocess(const OnDeviceAnalysisPass::Model& model, const QString& text, const Options& options,
                           std::function<void(const QString&)> progress, QObject* context, const CancelToken& token,
                           std::function<void(PreprocessingResult)> done);
};

} // namespace vantrel
