// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/OnDeviceAnalysisPass.h"

#include "core/Graphemes.h"
#include "core/Guarded.h"
#include "core/TranscriptChunker.h"
#include "platform/GenerationSchema.h"
#include "platform/SystemLanguageModel.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <deque>
#include <memory>

namespace vantrel {

namespace {

// Asks a language model about a transcript piece by piece and gathers the spans of the replies
// into one result. analyze() puts the chunks in the queue of a shared Run; step() has askNext()
// send the front piece, and its reply comes back to answer(). That adds the spans, or puts smaller
// pieces at the front of the queue, or ends the run with an error, and unless the run has ended it
// goes back to step(). finish() hands the result to the caller when the queue is empty or
// something failed.
Error contextCapError(const QString& detail) {
    return Error::failure(QStringLiteral("On-device analysis hit the system model's context cap (%1).").arg(detail),
                          detail);
}

Error unreadableReplyError(const QString& detail) {
    return Error::failure(QStringLiteral("The system model's analysis could not be read."), detail);
}

Error internalError(const char* what) {
    return Error::failure(QStringLiteral("The on-device check for names and addresses stopped with an internal error."),
                          QString::fromLocal8Bit(what));
}

/// Words the two halves of a re-asked piece share, so that an identifier of up to five words across the cut
/// stands whole in one of them.
constexpr qsizetype halvesOverlap = 4;

/// `text` in two halves cut between words, sharing `halvesOverlap` words; nothing when it is one word.
QStringList overlappingHalves(const QString& text) {
    static const QRegularExpression word(QStringLiteral("\\S+"));
    QList<std::pair<qsizetype, qsizetype>> words; // start, end
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Offsets rather than the words themselves, so that the halves are cut from the text with
        // its own spacing and line breaks; spans are later matched verbatim against them.
        words.append({match.capturedStart(), match.capturedEnd()});
    }
    const qsizetype n = words.size();
    // answer() takes no halves to mean that the piece cannot shrink, and keeps the full list of a
    // single word as it is.
    if (n < 2)
        return {};
    // The overlap reaches halvesOverlap words to either side of the middle: 20 words give middle
    // 10, firstEnd 14 and secondStart 6, so words 0 to 13 and 6 to 19. The limits n - 1 and 1 keep
    // each half at least one word shorter than the piece, or a short piece would be asked again
    // unchanged: 3 words give 0 to 1 and 1 to 2.
    const qsizetype middle = n / 2;
    const qsizetype firstEnd = std::min(n - 1, middle + halvesOverlap);           // words [0, firstEnd)
    const qsizetype secondStart = std::max<qsizetype>(1, middle - halvesOverlap); // words [secondStart, n)
    return {text.left(words.at(firstEnd - 1).second), text.mid(words.at(secondStart).first)};
}

/// Half of the budget, measured against the piece itself so that a short piece that overflows still splits.
qint64 halvedBudget(qint64 budget, const QString& text) {
    // A piece of 600 characters under a budget of 1500 gets 300; half of the budget, 750, would
    // leave it whole.
    const qint64 base = std::min(budget, graphemes::count(text));
    return base >= 100 ? base / 2 : 50;
}

// One entry of the queue. Overflow halvings and list splits are counted apart, because each has
// its own limit and a piece may have been through both.
struct Piece {
    QString text;
    qint64 budget = OnDeviceAnalysisPass::chunkBudget;
    int depth = 0;
    int listSplits = 0;
    qsizetype chunkNumber = 0; ///< from 1 for a chunk of the transcript; 0 for a halved piece
};

struct Run {
    OnDeviceAnalysisPass::Model model;
    std::function<void(const QString&)> progress;
    QPointer<QObject> context;
    CancelToken token;
    std::function<void(Result<OnDeviceAnalysisPass::Analysis>)> done;
    // Taken from the front, where split pieces are put back too, so the pieces are asked in the
    // order of the transcript.
    std::deque<Piece> pending;
    qsizetype chunks = 0;
    OnDeviceAnalysisPass::Analysis analysis;
    QElapsedTimer clock;
};

void step(const std::shared_ptr<Run>& run);
void askNext(const std::shared_ptr<Run>& run);

/// Answers the caller once, even when an exception interrupts the pass after an answer.
void finish(const std::shared_ptr<Run>& run, Result<OnDeviceAnalysisPass::Analysis> result) {
    // The callback is taken out of the run before it is called, so if it throws, the failure that
    // guardedPart() then reports finds nothing left to call.
    if (const auto done = std::exchange(run->done, nullptr))
        done(std::move(result));
}

void answer(const std::shared_ptr<Run>& run, const Piece& piece, GenerationResult result) {
    if (const QString* reply = std::get_if<QString>(&result)) {
        Result<OnDeviceAnalysisPass::Analysis> spans = OnDeviceAnalysisPass::readReply(*reply, piece.text);
        if (!spans)
            return finish(run, spans.error());
        // The spans of a full reply are dropped when its piece is split, since the halves are
        // asked for them again.
        if (spans.value().listFull) {
            const QStringList halves = overlappingHalves(piece.text);
            if (!halves.isEmpty()) {
                // Failing closed: a list that stays full may hold back identifiers it had no room for.
                if (piece.listSplits >= OnDeviceAnalysisPass::deepestListSplit)
                    return finish(run,
                                  Error::failure(
                                      QStringLiteral(
                                          "The on-device check kept finding more identifiers than one answer can list, "
                                          "so nothing was sent."),
                                      QStringLiteral("list still full after %1 splits").arg(piece.listSplits)));
                // Pushed in reverse, so that the first half ends up in front: with C waiting, B
                // and then A give A, B, C. The chunk number 0 keeps the halves out of the progress
                // text.
                for (auto it = halves.crbegin(); it != halves.crend(); ++it)
                    run->pending.push_front(Piece{*it, piece.budget, piece.depth, piece.listSplits + 1, 0});
                return step(run);
            }
        }
        // Joined without a check for duplicates: an identifier in the words two halves share can
        // be listed twice.
        run->analysis.piiSpans += spans.value().piiSpans;
        run->analysis.drugSpans += spans.value().drugSpans;
        ++run->analysis.chunkCount;
        return step(run);
    }
    const GenerationError& error = std::get<GenerationError>(result);
    if (error.kind != GenerationError::Kind::exceededContextWindowSize)
        return finish(run, error.error);
    // A chunk starts at depth 0. With pieces that fill their budget the limits run 1500, 750, 375,
    // 187, 93, and an overflow at depth 4 ends the pass.
    if (piece.depth >= OnDeviceAnalysisPass::deepestHalving)
        return finish(
            run,
            contextCapError(QStringLiteral("even after %1 halvings: %2").arg(piece.depth).arg(error.debugDescription)));
    const qint64 budget = halvedBudget(piece.budget, piece.text);
    const QStringList pieces = TranscriptChunker::chunk(piece.text, budget);
    // The chunker gave the piece back whole, so asking again would overflow in the same way.
    if (pieces.size() == 1 && pieces.first() == piece.text)
        return finish(run, contextCapError(QStringLiteral("indivisible chunk: ") + error.debugDescription));
    // In reverse for the order of the queue, as above. listSplits is carried over, so halving does
    // not give a piece fresh list splits.
    for (auto it = pieces.crbegin(); it != pieces.crend(); ++it)
        run->pending.push_front(Piece{*it, budget, piece.depth + 1, piece.listSplits, 0});
    step(run);
}

/// Runs one part of the pass: whatever it throws (the model, a reply too large to hold) ends the pass as its
/// failure instead of leaving through the event loop, which would end the application.
template <class Part>
void guardedPart(const std::shared_ptr<Run>& run, Part part) {
    guarded(part, [&run](const char* what) { finish(run, internalError(what)); });
}

void step(const std::shared_ptr<Run>& run) {
    guardedPart(run, [&run] { askNext(run); });
}

void askNext(const std::shared_ptr<Run>& run) {
    // With the context object gone the run ends without calling `done`; the queue goes with the
    // run once its last holder lets go.
    if (!run->context)
        return;
    if (run->pending.empty()) {
        run->analysis.seconds = run->chunks > 0 ? double(run->clock.nsecsElapsed()) / 1e9 : 0;
        return finish(run, run->analysis);
    }
    // Copied before pop_front() destroys the entry; the callback needs the text again to check the
    // spans and to split.
    const Piece piece = run->pending.front();
    run->pending.pop_front();
    if (piece.chunkNumber > 0 && run->progress)
        run->progress(
            QStringLiteral("Privacy scan (on-device) \u00B7 chunk %1/%2").arg(piece.chunkNumber).arg(run->chunks));
    run->model.respond(piece.text, run->context, run->token, [run, piece](GenerationResult result) {
        guardedPart(run, [&] { answer(run, piece, std::move(result)); });
    });
}

std::optional<SpanCategory> categoryOf(const QJsonObject& span) {
    return spanCategoryFromRawValue(span.value(QStringLiteral("type")).toString());
}

// One shape for both lists, with the category names that categoryOf() reads back. The model may
// therefore put a drug in the identifier list, which readReply() sorts out.
GenerationSchema spanSchema() {
    QStringList categories;
    for (SpanCategory category : allSpanCategories)
        categories.append(rawValue(category));
    return GenerationSchema::object({
        {QStringLiteral("type"), GenerationSchema::choice(categories)},
        {QStringLiteral("text"), GenerationSchema::string(120)},
        {QStringLiteral("replacement"), GenerationSchema::string(60)},
    });
}

} // namespace

// The field names in this text stand in the schema and in readReply() too; a rename has to reach
// all three.
const QString& OnDeviceAnalysisPass::instructions() {
    static const QString text =
        QStringList{
            QStringLiteral("Analyze the following transcript on two axes."),
            QStringLiteral("1. PII \u2014 return any personally identifiable information in `piiSpans`: person names, "
                           "dates of birth, "
                           "full addresses, phone numbers, emails, Medicare/insurance/SSN/MRN identifiers. Do not "
                           "return generic medical "
                           "terms, conditions, dosages, dates of clinical events, or geographic regions larger than a "
                           "suburb. Return each "
                           "entity exactly as it appears in the input."),
            QStringLiteral(
                "2. Drug names \u2014 in `drugSpans`, return any medication name that appears mis-spelled (a likely "
                "speech-to-text error). Set `replacement` to the corrected canonical generic name. Skip drugs that are "
                "already spelled correctly."),
            QStringLiteral("Only return spans whose exact `text` appears verbatim in the input."),
            // The schema carries no descriptions of its own, so its fields are explained here.
            QStringLiteral(
                "Fields: `type` is the category of the entity; `text` is the exact text of the entity as it "
                "appears in the input; `replacement` is, for drug spans only, the corrected canonical drug name, "
                "and empty for PII spans."),
        }
            .join(QStringLiteral("\n\n"));
    return text;
}

GenerationSchema OnDeviceAnalysisPass::schema() {
    return GenerationSchema::object({
        {QStringLiteral("piiSpans"), GenerationSchema::array(spanSchema(), piiSpanLimit)},
        {QStringLiteral("drugSpans"), GenerationSchema::array(spanSchema(), drugSpanLimit)},
    });
}

Error OnDeviceAnalysisPass::modelUnavailableError() {
    return Error::failure(QStringLiteral("The system model is unavailable right now."),
                          QStringLiteral("system model unavailable"));
}

OnDeviceAnalysisPass::Model OnDeviceAnalysisPass::systemModel(const SystemLanguageModel& model) {
    Model adapter;
    adapter.isAvailable = [&model] { return model.availability().isAvailable(); };
    adapter.respond = [&model](const QString& chunk, QObject* context, const CancelToken& token,
                               LanguageModelSession::Done done) {
        // The most likely reading, not a sample: the same transcript gets the same identifiers every time.
        GenerationOptions options;
        options.temperature = 0;
        model.session(instructions()).respond(chunk, schema(), options, context, token, std::move(done));
    };
    return adapter;
}

Result<OnDeviceAnalysisPass::Analysis> OnDeviceAnalysisPass::readReply(const QString& reply, const QString& chunk) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply.toUtf8(), &parseError);
    // Text that does not parse gives a null document and fails here, as does valid JSON with
    // another top level, such as an array.
    if (!document.isObject())
        return unreadableReplyError(parseError.errorString());
    const QJsonObject object = document.object();
    Analysis analysis;
    // Counted before the filters below, because an entry they drop took up room in the reply as
    // well: 16 identifiers of which 3 are not in the chunk still make a full list. A missing list
    // counts as 0.
    analysis.listFull = object.value(QStringLiteral("piiSpans")).toArray().size() >= piiSpanLimit ||
                        object.value(QStringLiteral("drugSpans")).toArray().size() >= drugSpanLimit;
    const auto standsInChunk = [&chunk](const QString& text) {
        // The blank check is needed because contains() is true for an empty string. The comparison
        // is case-sensitive.
        return !text.trimmed().isEmpty() && chunk.contains(text);
    };
    for (const QJsonValue& value : object.value(QStringLiteral("piiSpans")).toArray()) {
        const QJsonObject span = value.toObject();
        const std::optional<SpanCategory> category = categoryOf(span);
        const QString text = span.value(QStringLiteral("text")).toString();
        // A drug name listed among the identifiers is dropped here, not moved to the other list.
        if (category && *category != SpanCategory::drugName && standsInChunk(text))
            analysis.piiSpans.append(DetectedSpan{*category, text, std::nullopt});
    }
    for (const QJsonValue& value : object.value(QStringLiteral("drugSpans")).toArray()) {
        const QJsonObject span = value.toObject();
        const QString text = span.value(QStringLiteral("text")).toString();
        const QString replacement = span.value(QStringLiteral("replacement")).toString().trimmed();
        // A correction that differs in capitals alone is no correction: "Metformin" with
        // "metformin" is dropped. The entry's own `type` is not read; the list decides the
        // category.
        if (!replacement.isEmpty() && replacement.compare(text, Qt::CaseInsensitive) != 0 && standsInChunk(text))
            analysis.drugSpans.append(DetectedSpan{SpanCategory::drugName, text, replacement});
    }
    return analysis;
}

void OnDeviceAnalysisPass::analyze(const Model& model, const QString& transcript,
                                   std::function<void(const QString&)> progress, QObject* context,
                                   const CancelToken& token, std::function<void(Result<Analysis>)> done) {
    if (!model.isAvailable || !model.isAvailable()) {
        postTo(context, [done = std::move(done)] { done(modelUnavailableError()); });
        return;
    }
    auto run = std::make_shared<Run>();
    run->model = model;
    run->progress = std::move(progress);
    run->context = context;
    run->token = token;
    run->done = std::move(done);
    const QStringList chunks = TranscriptChunker::chunk(transcript, chunkBudget);
    run->chunks = chunks.size();
    for (qsizetype i = 0; i < chunks.size(); ++i)
        run->pending.push_back(Piece{chunks.at(i), chunkBudget, 0, 0, i + 1});
    // Started after the cutting, so `seconds` covers the turns and the wait for the first one.
    run->clock.start();
    postTo(context, [run] { step(run); });
}

} // namespace vantrel
