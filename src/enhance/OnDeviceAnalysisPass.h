// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Result.h"
#include "platform/LanguageModelSession.h"
#include "records/DetectedSpan.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace vantrel {

class GenerationSchema;
class SystemLanguageModel;

/**
 * Asks the system's on-device model which stretches of a transcript identify the patient (names, addresses,
 * record numbers: what fixed patterns miss) and which drug names speech recognition misspelt, with their
 * spellings. The transcript goes in chunks that fit the model's window, each in a fresh session; a chunk that
 * still overflows is halved (up to four times) and its pieces asked in turn. A reply whose list is as long as
 * the schema allows may have left some out, so its chunk is cut in two overlapping halves and each asked again,
 * until every piece answers below the limit. Only stretches that stand verbatim in the chunk are kept.
 * Nothing leaves the machine.
 *
 * Fails as a whole: one chunk that cannot be analysed drops the spans of every other, and so does an
 * exception from the model (it never escapes the pass). GUI thread; the model generates on the thread pool,
 * one request at a time.
 */
class OnDeviceAnalysisPass {
public:
    struct Analysis {
        QList<DetectedSpan> piiSpans;  ///< identifiers, never drugName
        QList<DetectedSpan> drugSpans; ///< drugName spans, each with its corrected spelling
        qint64 chunkCount = 0;         ///< model turns that answered, halved pieces counted one by one
        double seconds = 0;            ///< spent on the chunks
        /// readReply() only: a list of the reply was as long as the schema lets it be, so the chunk may hold more.
        bool listFull = false;
    };

    /// The model behind the pass: the system model in the application, a fake in tests. `respond` answers one
    /// chunk with the JSON of the schema below, or why not, on `context`'s thread.
    struct Model {
        std::function<bool()> isAvailable;
        std::function<void(const QString& chunk, QObject* context, const CancelToken& token,
                           LanguageModelSession::Done done)>
            respond;
    };

    static constexpr qint64 chunkBudget = 1500; ///< characters per chunk before any halving
    static constexpr int deepestHalving = 4;
    /// How often a piece whose answer filled its list is split and asked again before the pass fails: a model
    /// that always fills its list would otherwise double its turns down to single words.
    static constexpr int deepestListSplit = 6;
    static constexpr int piiSpanLimit = 16; ///< identifiers one reply may list
    static constexpr int drugSpanLimit = 8; ///< drug names one reply may list

    /// The pass on the system model; the model must outlive every use of the result.
    static Model systemModel(const SystemLanguageModel& model);

    static const QString& instructions();
    static GenerationSchema schema();

    /// The unavailable model's error, also given for an empty transcript.
    static Error modelUnavailableError();

    /**
     * Analyses `transcript` chunk by chunk, reporting "Privacy scan (on-device) · chunk i/n" before each.
     * `done` runs once on `context`'s thread: the analysis, or the error that stopped it (the model's own,
     * the context cap it could not get under, or an unreadable reply).
     */
    static void analyze(const Model& model, const QString& transcript, std::function<void(const QString&)> progress,
                        QObject* context, const CancelToken& token, std::function<void(Result<Analysis>)> done);

    /// The spans of one model reply that stand verbatim in `chunk`; an error when the reply is not the schema's JSON.
    static Result<Analysis> readReply(const QString& reply, const QString& chunk);
};

} // namespace vantrel
