// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/OnDeviceAnalysisPass.h"

#include "core/Graphemes.h"
#include "core/TranscriptChunker.h"
#include "platform/GenerationSchema.h"
#include "platform/SystemLanguageModel.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <deque>
#include <memory>

namespace vantrel {

namespace {

Error contextCapError(const QString& detail) {
    return Error::failure(QStringLiteral("On-device analysis hit the system model's context cap (%1).").arg(detail),
                          detail);
}

Error unreadableReplyError(const QString& detail) {
    return Error::failure(QStringLiteral("The system model's analysis could not be read."), detail);
}

/// Half of the budget, measured against the piece itself so that a short piece that overflows still splits.
qint64 halvedBudget(qint64 budget, const QString& text) {
    const qint64 base = std::min(budget, graphemes::count(text));
    return base >= 100 ? base / 2 : 50;
}

struct Piece {
    QString text;
    qint64 budget = OnDeviceAnalysisPass::chunkBudget;
    int depth = 0;
    qsizetype chunkNumber = 0; ///< from 1 for a chunk of the transcript; 0 for a halved piece
};

struct Run {
    OnDeviceAnalysisPass::Model model;
    std::function<void(const QString&)> progress;
    QPointer<QObject> context;
    CancelToken token;
    std::function<void(Result<OnDeviceAnalysisPass::Analysis>)> done;
    std::deque<Piece> pending;
    qsizetype chunks = 0;
    OnDeviceAnalysisPass::Analysis analysis;
    QElapsedTimer clock;
};

void step(const std::shared_ptr<Run>& run);

void answer(const std::shared_ptr<Run>& run, const Piece& piece, GenerationResult result) {
    if (const QString* reply = std::get_if<QString>(&result)) {
        Result<OnDeviceAnalysisPass::Analysis> spans = OnDeviceAnalysisPass::readReply(*reply, piece.text);
        if (!spans)
            return run->done(spans.error());
        run->analysis.piiSpans += spans.value().piiSpans;
        run->analysis.drugSpans += spans.value().drugSpans;
        ++run->analysis.chunkCount;
        return step(run);
    }
    const GenerationError& error = std::get<GenerationError>(result);
    if (error.kind != GenerationError::Kind::exceededContextWindowSize)
        return run->done(error.error);
    if (piece.depth >= OnDeviceAnalysisPass::deepestHalving)
        return run->done(contextCapError(
            QStringLiteral("even after %1 halvings: %2").arg(piece.depth).arg(error.debugDescription)));
    const qint64 budget = halvedBudget(piece.budget, piece.text);
    const QStringList pieces = TranscriptChunker::chunk(piece.text, budget);
    if (pieces.size() == 1 && pieces.first() == piece.text)
        return run->done(contextCapError(QStringLiteral("indivisible chunk: ") + error.debugDescription));
    for (auto it = pieces.crbegin(); it != pieces.crend(); ++it)
        run->pending.push_front(Piece{*it, budget, piece.depth + 1, 0});
    step(run);
}

void step(const std::shared_ptr<Run>& run) {
    if (!run->context)
        return;
    if (run->pending.empty()) {
        run->analysis.seconds = run->chunks > 0 ? double(run->clock.nsecsElapsed()) / 1e9 : 0;
        return run->done(run->analysis);
    }
    const Piece piece = run->pending.front();
    run->pending.pop_front();
    if (piece.chunkNumber > 0 && run->progress)
        run->progress(QStringLiteral("Privacy scan (on-device) \u00B7 chunk %1/%2").arg(piece.chunkNumber).arg(run->chunks));
    run->model.respond(piece.text, run->context, run->token,
                       [run, piece](GenerationResult result) { answer(run, piece, std::move(result)); });
}

std::optional<SpanCategory> categoryOf(const QJsonObject& span) {
    return spanCategoryFromRawValue(span.value(QStringLiteral("type")).toString());
}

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

const QString& OnDeviceAnalysisPass::instructions() {
    static const QString text = QStringList{
        QStringLiteral("Analyze the following transcript on two axes."),
        QStringLiteral(
            "1. PII \u2014 return any personally identifiable information in `piiSpans`: person names, dates of birth, "
            "full addresses, phone numbers, emails, Medicare/insurance/SSN/MRN identifiers. Do not return generic medical "
            "terms, conditions, dosages, dates of clinical events, or geographic regions larger than a suburb. Return each "
            "entity exactly as it appears in the input."),
        QStringLiteral(
            "2. Drug names \u2014 in `drugSpans`, return any medication name that appears mis-spelled (a likely "
            "speech-to-text error). Set `replacement` to the corrected canonical generic name. Skip drugs that are "
            "already spelled correctly."),
        QStringLiteral("Only return spans whose exact `text` appears verbatim in the input."),
        // The schema carries no descriptions of its own, so its fields are explained here.
        QStringLiteral("Fields: `type` is the category of the entity; `text` is the exact text of the entity as it "
                       "appears in the input; `replacement` is, for drug spans only, the corrected canonical drug name, "
                       "and empty for PII spans."),
    }.join(QStringLiteral("\n\n"));
    return text;
}

GenerationSchema OnDeviceAnalysisPass::schema() {
    return GenerationSchema::object({
        {QStringLiteral("piiSpans"), GenerationSchema::array(spanSchema(), 16)},
        {QStringLiteral("drugSpans"), GenerationSchema::array(spanSchema(), 8)},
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
    if (!document.isObject())
        return unreadableReplyError(parseError.errorString());
    const QJsonObject object = document.object();
    Analysis analysis;
    const auto standsInChunk = [&chunk](const QString& text) { return !text.trimmed().isEmpty() && chunk.contains(text); };
    for (const QJsonValue& value : object.value(QStringLiteral("piiSpans")).toArray()) {
        const QJsonObject span = value.toObject();
        const std::optional<SpanCategory> category = categoryOf(span);
        const QString text = span.value(QStringLiteral("text")).toString();
        if (category && *category != SpanCategory::drugName && standsInChunk(text))
            analysis.piiSpans.append(DetectedSpan{*category, text, std::nullopt});
    }
    for (const QJsonValue& value : object.value(QStringLiteral("drugSpans")).toArray()) {
        const QJsonObject span = value.toObject();
        const QString text = span.value(QStringLiteral("text")).toString();
        const QString replacement = span.value(QStringLiteral("replacement")).toString().trimmed();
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
        run->pending.push_back(Piece{chunks.at(i), chunkBudget, 0, i + 1});
    run->clock.start();
    postTo(context, [run] { step(run); });
}

} // namespace vantrel
