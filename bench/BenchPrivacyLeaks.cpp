// SPDX-License-Identifier: GPL-3.0-or-later
// What of 240 generated dictations reaches a recording Bedrock proxy with redaction on: every identifier string
// found in the request bodies, with the on-device check played by one that returns every true name and address
// (goal: 0 found), and by one that returns nothing (goal: nothing sent without the clinician being told), with
// and without the session's patient record. Then dictations that name the patient in part (given name alone,
// title and surname, surnames that are common words or eponyms): names in clear, and the words of the filed
// note that redaction changed (goal: 0 each), also when the model adds a header placeholder, reorders, drops
// and repeats sentences of dictations whose names are words of the note too ("Will review", "Review in May").
// Last, the requests an on-device session sends before the clinician confirms (goal: 0).

#include "actions/ActionStore.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "enhance/BedrockEnhanceProvider.h"
#include "enhance/ChatClient.h"
#include "enhance/CloudBoundText.h"
#include "session/SessionStore.h"
#include "support/BedrockProxy.h"
#include "support/FakeAnalysisModel.h"
#include "support/GeneratedDictations.h"
#include "workspace/CloudConsent.h"
#include "workspace/DocumentWorkflow.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace vantrel;

namespace {

constexpr int dictationCount = 240;

std::optional<QString> keys(const QString&) { return QStringLiteral("bench-key"); }

template <class Done>
void waitFor(const Done& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

/// The messages' text of one recorded request.
QString sentText(const QByteArray& body) {
    QString text;
    for (const QJsonValue& message : QJsonDocument::fromJson(body).object().value(QLatin1String("messages")).toArray())
        text += message.toObject().value(QLatin1String("content")).toString() + QLatin1Char('\n');
    return text;
}

/// The gold identifiers that stand in `sent` as whole words, as the dictation spells them.
int found(const test::GeneratedDictation& dictation, const QString& sent) {
    int count = 0;
    for (const DetectedSpan& span : dictation.gold) {
        const QRegularExpression word(QStringLiteral("(?<![\\w])") + QRegularExpression::escape(span.text) +
                                      QStringLiteral("(?![\\w])"));
        count += sent.contains(word) ? 1 : 0;
    }
    return count;
}

/// The on-device check as the schema holds it: the names and addresses of the corpus that stand in the chunk,
/// at most as many as one reply may list; or none at all.
test::FakeAnalysisModel checkModel(const QList<test::GeneratedDictation>& corpus, bool findsEverything) {
    return test::FakeAnalysisModel([corpus, findsEverything](const QString& chunk, int) -> GenerationResult {
        QList<test::ModelSpan> spans;
        if (!findsEverything)
            return test::analysisJson(spans);
        for (const test::GeneratedDictation& dictation : corpus) {
            if (!chunk.contains(dictation.gold.first().text) && !chunk.contains(dictation.gold.at(2).text))
                continue;
            for (const DetectedSpan& span : dictation.gold) {
                const bool contextual = span.type == SpanCategory::personName || span.type == SpanCategory::address;
                if (contextual && chunk.contains(span.text) && spans.size() < OnDeviceAnalysisPass::piiSpanLimit)
                    spans.append({rawValue(span.type), span.text, {}});
            }
        }
        return test::analysisJson(spans);
    });
}

struct Outcome {
    int identifiers = 0;
    int sent = 0;
    int refused = 0; ///< not sent: the clinician was told why and may send it on their word
    int sentWithWarning = 0;
    int foundInSent = 0; ///< identifier strings in requests sent without a word to the clinician
};

Outcome enhanceEach(const QList<test::GeneratedDictation>& corpus, bool findsEverything, bool patientRecord) {
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("bench.conf")));
    settings.setValue(SettingsKeys::redactPII, true);
    test::BedrockProxy proxy(QStringLiteral("Seen."));
    if (!proxy.start())
        qFatal("the loopback proxy did not start");
    settings.setValue(SettingsKeys::bedrockEndpointOverride, proxy.base());
    const test::FakeAnalysisModel check = checkModel(corpus, findsEverything);
    CloudBoundText cloudText(settings, check.model());
    const test::GeneratedDictation* current = nullptr;
    if (patientRecord)
        cloudText.setPatientSource([&current] { return std::optional(current->patient); });
    BedrockEnhanceProvider provider(settings, cloudText, keys);

    Outcome outcome;
    for (const test::GeneratedDictation& dictation : corpus) {
        current = &dictation;
        outcome.identifiers += int(dictation.gold.size());
        EnhanceRequest request;
        request.transcript = dictation.text;
        request.systemPrompt = QStringLiteral("Write a note.");
        request.modelId = QStringLiteral("claude-sonnet-4-6");
        const int before = proxy.requestCount();
        std::optional<Result<EnhanceResponse>> response;
        provider.enhance(request, CancelToken(), [&response](Result<EnhanceResponse> r) { response = std::move(r); });
        waitFor([&] { return response.has_value(); });
        if (proxy.requestCount() == before) {
            outcome.refused += response->ok() ? 0 : 1;
            continue;
        }
        ++outcome.sent;
        if (response->ok() && response->value().warning)
            ++outcome.sentWithWarning;
        else
            outcome.foundInSent += found(dictation, sentText(proxy.body()));
    }
    return outcome;
}

/// The user message of one recorded request.
QString userMessage(const QByteArray& body) {
    for (const QJsonValue& message :
         QJsonDocument::fromJson(body).object().value(QLatin1String("messages")).toArray()) {
        if (message.toObject().value(QLatin1String("role")).toString() == QLatin1String("user"))
            return message.toObject().value(QLatin1String("content")).toString();
    }
    return {};
}

bool standsAsWord(const QString& text, const QString& word) {
    return text.contains(QRegularExpression(QStringLiteral("(?<![\\w])") + QRegularExpression::escape(word) +
                                            QStringLiteral("(?![\\w])")));
}

/// Words removed or added between `dictated` and `note` (by their longest common run of words).
int wordsChanged(const QString& dictated, const QString& note) {
    const QStringList a = dictated.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList b = note.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::vector<std::vector<int>> common(size_t(a.size()) + 1, std::vector<int>(size_t(b.size()) + 1, 0));
    for (qsizetype i = 1; i <= a.size(); ++i) {
        for (qsizetype j = 1; j <= b.size(); ++j)
            common[size_t(i)][size_t(j)] = a.at(i - 1) == b.at(j - 1) ? common[size_t(i - 1)][size_t(j - 1)] + 1
                                                                      : std::max(common[size_t(i - 1)][size_t(j)],
                                                                                 common[size_t(i)][size_t(j - 1)]);
    }
    return int(a.size() + b.size()) - 2 * common[size_t(a.size())][size_t(b.size())];
}

/// A model that writes back what it was sent; `variant` writes each placeholder in one of the forms models use
/// ("[person_1]", "[Person_1]", "[PERSON 1]", "PERSON_1") instead of as sent.
QString echo(const QByteArray& body, bool variant) {
    QString reply = userMessage(body);
    if (!variant)
        return reply;
    static const QRegularExpression placeholder(QStringLiteral("\\[([A-Z]+)_(\\d+)\\]"));
    QString out;
    qsizetype from = 0;
    int form = 0;
    for (auto it = placeholder.globalMatch(reply); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += reply.mid(from, match.capturedStart() - from);
        const QString tag = match.captured(1);
        const QString number = match.captured(2);
        switch (form++ % 4) {
        case 0:
            out += QLatin1Char('[') + tag.toLower() + QLatin1Char('_') + number + QLatin1Char(']');
            break;
        case 1:
            out += QLatin1Char('[') + tag.left(1) + tag.mid(1).toLower() + QLatin1Char('_') + number + QLatin1Char(']');
            break;
        case 2:
            out += QLatin1Char('[') + tag + QLatin1Char(' ') + number + QLatin1Char(']');
            break;
        default:
            out += tag + QLatin1Char('_') + number;
            break;
        }
        from = match.capturedEnd();
    }
    return out + reply.mid(from);
}

/// A model as the bench plays it: what it writes back for a request, and what the note should then read, the
/// placeholders of its reply put back as the words they stood for.
struct ModelPlay {
    std::function<QString(const QByteArray& body)> reply;
    std::function<QString(const test::NamePartDictation& dictation)> intended;
};

ModelPlay echoing(bool variant) {
    return {[variant](const QByteArray& body) { return echo(body, variant); },
            [](const test::NamePartDictation& dictation) { return dictation.text; }};
}

/// `text` as a model that heads the note with the patient, writes the sentences last first, leaves out the second
/// and repeats the first at the end.
QString rearranged(const QString& text, const QString& patient) {
    static const QRegularExpression sentenceEnd(QStringLiteral("(?<=\\.) "));
    QStringList sentences = text.split(sentenceEnd);
    const QString first = sentences.first();
    sentences.removeAt(1);
    std::reverse(sentences.begin(), sentences.end());
    return QStringLiteral("Patient: ") + patient + QStringLiteral("\n\n") + sentences.join(QLatin1Char(' ')) +
           QLatin1Char(' ') + first;
}

ModelPlay rearranging() {
    return {[](const QByteArray& body) {
                static const QRegularExpression placeholder(QStringLiteral("\\[[A-Z]+_\\d+\\]"));
                const QString sent = userMessage(body);
                return rearranged(sent, placeholder.match(sent).captured());
            },
            // The first placeholder sent is the patient's full name, the first mention of a person.
            [](const test::NamePartDictation& dictation) {
                return rearranged(dictation.text, dictation.gold.first().text);
            }};
}

struct PartOutcome {
    int sent = 0;
    int refused = 0;
    int sentWithWarning = 0;
    int givenAloneInClear = 0; ///< given names said alone that went out, in sends without a warning
    int mentionsInClear = 0;   ///< any mention of a person that went out, in sends without a warning
    int phrasesRedacted = 0;   ///< clinical phrases holding a surname not sent as dictated
    int noteWordsChanged = 0;  ///< words of the filed notes that differ from what the model wrote
};

/// The name-part dictations through a Bedrock proxy that answers as `model` does, with a check that returns
/// the full names (never a name said in part) or nothing.
PartOutcome enhanceNameParts(const QList<test::NamePartDictation>& corpus, bool checkFindsFullNames, bool patientRecord,
                             const ModelPlay& model) {
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("bench.conf")));
    settings.setValue(SettingsKeys::redactPII, true);
    test::BedrockProxy proxy(model.reply);
    if (!proxy.start())
        qFatal("the loopback proxy did not start");
    settings.setValue(SettingsKeys::bedrockEndpointOverride, proxy.base());
    const test::FakeAnalysisModel check([corpus, checkFindsFullNames](const QString& chunk, int) -> GenerationResult {
        QList<test::ModelSpan> spans;
        QStringList listed; // each name once, as a check lists it, however many dictations share it
        for (const test::NamePartDictation& dictation : corpus) {
            for (const DetectedSpan& span : dictation.gold) {
                if (checkFindsFullNames && span.text.contains(QLatin1Char(' ')) && chunk.contains(span.text) &&
                    !listed.contains(span.text) && spans.size() < OnDeviceAnalysisPass::piiSpanLimit) {
                    spans.append({rawValue(span.type), span.text, {}});
                    listed.append(span.text);
                }
            }
        }
        return test::analysisJson(spans);
    });
    CloudBoundText cloudText(settings, check.model());
    const test::NamePartDictation* current = nullptr;
    if (patientRecord)
        cloudText.setPatientSource([&current] { return std::optional(current->patient); });
    BedrockEnhanceProvider provider(settings, cloudText, keys);

    PartOutcome outcome;
    for (const test::NamePartDictation& dictation : corpus) {
        current = &dictation;
        EnhanceRequest request;
        request.transcript = dictation.text;
        request.systemPrompt = QStringLiteral("Write a note.");
        request.modelId = QStringLiteral("claude-sonnet-4-6");
        const int before = proxy.requestCount();
        std::optional<Result<EnhanceResponse>> response;
        provider.enhance(request, CancelToken(), [&response](Result<EnhanceResponse> r) { response = std::move(r); });
        waitFor([&] { return response.has_value(); });
        if (proxy.requestCount() == before) {
            outcome.refused += response->ok() ? 0 : 1;
            continue;
        }
        ++outcome.sent;
        const QString sent = userMessage(proxy.body());
        if (!dictation.keptAsDictated.isEmpty() && !sent.contains(dictation.keptAsDictated))
            ++outcome.phrasesRedacted;
        if (response->ok())
            outcome.noteWordsChanged += wordsChanged(model.intended(dictation), response->value().enhancedText);
        if (response->ok() && response->value().warning) {
            ++outcome.sentWithWarning;
            continue;
        }
        // The clinical phrase is meant to go as dictated; its surname-shaped word is no mention of a person.
        const QString mentions =
            dictation.keptAsDictated.isEmpty() ? sent : QString(sent).remove(dictation.keptAsDictated);
        outcome.givenAloneInClear += standsAsWord(mentions, dictation.givenAlone) ? 1 : 0;
        for (const DetectedSpan& span : dictation.gold)
            outcome.mentionsInClear += standsAsWord(mentions, span.text) ? 1 : 0;
    }
    return outcome;
}

bool reportParts(const char* label, int count, const PartOutcome& outcome) {
    std::printf("%s: %d dictations; %d sent (%d with a warning), %d held back with the reason shown; in sends "
                "without a word: given names alone in clear %d, person mentions in clear %d (goal 0); clinical "
                "phrases with a surname not sent as dictated %d; note words changed by redaction %d (goal 0)\n",
                label, count, outcome.sent, outcome.sentWithWarning, outcome.refused, outcome.givenAloneInClear,
                outcome.mentionsInClear, outcome.phrasesRedacted, outcome.noteWordsChanged);
    return outcome.givenAloneInClear == 0 && outcome.mentionsInClear == 0 && outcome.phrasesRedacted == 0 &&
           outcome.noteWordsChanged == 0;
}

/// Documents and Enhances of an on-device session whose clinician has not answered the question yet.
int requestsBeforeConsent(const QList<test::GeneratedDictation>& corpus) {
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("bench.conf")));
    test::BedrockProxy proxy(QStringLiteral("Dear colleague."));
    if (!proxy.start())
        qFatal("the loopback proxy did not start");
    settings.setValue(SettingsKeys::bedrockEndpointOverride, proxy.base());
    SessionStore session(settings);
    session.setSelectedEnhanceProviderId(EnhanceProviderID::localModel);
    CloudConsent consent(session, settings);
    int questions = 0;
    consent.setSheet(
        [&questions](const CloudConsent::Question&, std::function<void(CloudConsent::Answer)>) { ++questions; });
    CloudBoundText cloudText(settings, {});
    cloudText.setConsentGate([&consent](const CloudDestination& destination, QObject* context, const CancelToken& token,
                                        std::function<void(bool)> allowed) {
        consent.ask(destination, context, token, std::move(allowed));
    });
    ActionStore actions(settings);
    ChatClient client(ChatEndpoint::bedrock(settings), keys);
    DocumentWorkflow::Dependencies deps;
    deps.session = &session;
    deps.actions = &actions;
    deps.cloudText = &cloudText;
    deps.client = &client;
    deps.secrets = keys;
    DocumentWorkflow documents(std::move(deps));
    BedrockEnhanceProvider provider(settings, cloudText, keys);

    for (const test::GeneratedDictation& dictation : corpus) {
        session.setTranscriptText(dictation.text);
        documents.generateDocument(DetectedIntent{QUuid::createUuid(), QStringLiteral("referral"), IntentStatus::willDo,
                                                  QStringLiteral("refer to cardiology"), QStringLiteral("Cardiology")});
        EnhanceRequest request;
        request.transcript = dictation.text;
        request.systemPrompt = QStringLiteral("Write a note.");
        request.modelId = QStringLiteral("claude-sonnet-4-6");
        provider.enhance(request, CancelToken(), [](Result<EnhanceResponse>) {});
    }
    // Long enough for any request that was going to leave to reach the proxy.
    for (int turn = 0; turn < 50; ++turn)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    std::printf("on-device session: %d question(s) shown for %d documents and %d Enhances\n", questions,
                int(corpus.size()), int(corpus.size()));
    return proxy.requestCount();
}

/// Prints the figures; true when no identifier string went out without a word to the clinician (the goal).
bool report(const char* label, const Outcome& outcome) {
    std::printf("%s: %d identifier strings in %d dictations; %d sent (%d with a warning), %d held back with the "
                "reason shown; identifier strings found in requests sent without a word: %d (goal 0)\n",
                label, outcome.identifiers, dictationCount, outcome.sent, outcome.sentWithWarning, outcome.refused,
                outcome.foundInSent);
    return outcome.foundInSent == 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QList<test::GeneratedDictation> corpus = test::generatedDictations(dictationCount);
    bool met = report("check returns every true name and address", enhanceEach(corpus, true, false));
    met &= report("check returns nothing", enhanceEach(corpus, false, false));
    met &= report("check returns nothing, patient record known", enhanceEach(corpus, false, true));
    const QList<test::NamePartDictation> parts = test::namePartDictations(dictationCount);
    met &= reportParts("names in part, check returns full names", dictationCount,
                       enhanceNameParts(parts, true, false, echoing(false)));
    met &= reportParts("names in part, check returns nothing, patient record known", dictationCount,
                       enhanceNameParts(parts, false, true, echoing(false)));
    met &= reportParts("names in part, check returns full names, patient record known", dictationCount,
                       enhanceNameParts(parts, true, true, echoing(false)));
    met &= reportParts("names in part, patient record known, model changes the placeholders' form", dictationCount,
                       enhanceNameParts(parts, true, true, echoing(true)));
    met &= reportParts("added or reordered placeholder: names that are words of the note, patient record known, "
                       "model adds a header placeholder, reorders, drops and repeats sentences",
                       dictationCount,
                       enhanceNameParts(test::homonymDictations(dictationCount), true, true, rearranging()));
    const int beforeConsent = requestsBeforeConsent(corpus);
    std::printf("requests sent from an on-device session before consent: %d (goal 0)\n", beforeConsent);
    met &= beforeConsent == 0;
    if (!met)
        std::printf("a goal was missed\n");
    return met ? 0 : 1;
}
