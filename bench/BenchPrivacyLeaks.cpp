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
#include "support/NameFreeDictations.h"
#include "workspace/CloudConsent.h"
#include "workspace/DocumentWorkflow.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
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

/// A private settings file whose Bedrock endpoint is a recording loopback proxy that answers `reply` (a text, or
/// a function of the request).
struct LoopbackBedrock {
    // `dir` is named although it is made first anyway: clang 14 takes its use below for one before it is made.
    template <class Reply>
    explicit LoopbackBedrock(const Reply& reply)
        : dir(), settings(dir.filePath(QStringLiteral("bench.conf"))), proxy(reply) {
        if (!proxy.start())
            qFatal("the loopback proxy did not start");
        settings.setValue(SettingsKeys::bedrockEndpointOverride, proxy.base());
    }

    QTemporaryDir dir;
    Settings settings;
    test::BedrockProxy proxy;
};

/// What one Enhance of a dictation came to: its reply, and whether a request reached the proxy.
struct Send {
    std::optional<Result<EnhanceResponse>> response;
    bool sent = false;
};

Send enhanceOnce(BedrockEnhanceProvider& provider, test::BedrockProxy& proxy, const QString& transcript,
                 bool hideNameLikeWords = false) {
    EnhanceRequest request;
    request.hideNameLikeWords = hideNameLikeWords;
    request.transcript = transcript;
    request.systemPrompt = QStringLiteral("Write a note.");
    request.modelId = QStringLiteral("claude-sonnet-4-6");
    const int before = proxy.requestCount();
    Send send;
    provider.enhance(request, CancelToken(), [&send](Result<EnhanceResponse> r) { send.response = std::move(r); });
    waitFor([&send] { return send.response.has_value(); });
    send.sent = proxy.requestCount() != before;
    return send;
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
    LoopbackBedrock bedrock(QStringLiteral("Seen."));
    Settings& settings = bedrock.settings;
    test::BedrockProxy& proxy = bedrock.proxy;
    settings.setValue(SettingsKeys::redactPII, true);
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
        const Send send = enhanceOnce(provider, proxy, dictation.text);
        const Result<EnhanceResponse>& response = *send.response;
        if (!send.sent) {
            outcome.refused += response.ok() ? 0 : 1;
            continue;
        }
        ++outcome.sent;
        if (response.ok() && response.value().warning)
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
    LoopbackBedrock bedrock(model.reply);
    Settings& settings = bedrock.settings;
    test::BedrockProxy& proxy = bedrock.proxy;
    settings.setValue(SettingsKeys::redactPII, true);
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
        const Send send = enhanceOnce(provider, proxy, dictation.text);
        const Result<EnhanceResponse>& response = *send.response;
        if (!send.sent) {
            outcome.refused += response.ok() ? 0 : 1;
            continue;
        }
        ++outcome.sent;
        const QString sent = userMessage(proxy.body());
        if (!dictation.keptAsDictated.isEmpty() && !sent.contains(dictation.keptAsDictated))
            ++outcome.phrasesRedacted;
        if (response.ok())
            outcome.noteWordsChanged += wordsChanged(model.intended(dictation), response.value().enhancedText);
        if (response.ok() && response.value().warning) {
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

/// One dictation of a shape family: what must not go out unwarned, what must go out as dictated.
struct ShapeCase {
    QString text;
    QStringList identifiers;
    QStringList decoys;
    QStringList reported; ///< the names the on-device check reports (as it read them)
    std::optional<PatientIdentity> patient;
};

struct ShapeFamily {
    const char* label;
    QList<ShapeCase> cases;
};

QString decomposed(const QString& text) { return text.normalized(QString::NormalizationForm_D); }

/// A Medicare number whose ninth digit is the card's check digit, from eight digits that start with 2 to 6.
QString cardDigits(int seed) {
    static constexpr int weights[] = {1, 3, 7, 9, 1, 3, 7, 9};
    QString digits = QString::number(2 + seed % 5);
    for (int index = 1; index < 8; ++index)
        digits += QString::number((seed * 7 + index * 3) % 10);
    int sum = 0;
    for (int index = 0; index < 8; ++index)
        sum += digits.at(index).digitValue() * weights[index];
    return digits + QString::number(sum % 10) + QString::number(seed % 10);
}

/// Dictations in the shapes a name or a number takes beyond the plain ones, one family per shape, each over a
/// few names, dates and numbers.
QList<ShapeFamily> shapeFamilies() {
    const QStringList given{QStringLiteral("Maria"), QStringLiteral("Ingrid"), QStringLiteral("Kenji"),
                            QStringLiteral("Anna"),  QStringLiteral("Tomas"),  QStringLiteral("Delphine")};
    const QStringList surnames{QStringLiteral("Quellan"), QStringLiteral("Halvorsen"), QStringLiteral("Abernethy"),
                               QStringLiteral("Okafor"),  QStringLiteral("Marlow"),    QStringLiteral("Arkwright")};
    const QStringList accented{QStringLiteral("Zo\u00EB"),    QStringLiteral("Chlo\u00E9"),
                               QStringLiteral("Ren\u00E9e"),  QStringLiteral("Ana\u00EFs"),
                               QStringLiteral("No\u00E9mie"), QStringLiteral("Jo\u00EBl")};
    const QStringList months{QStringLiteral("January"), QStringLiteral("March"),  QStringLiteral("May"),
                             QStringLiteral("July"),    QStringLiteral("August"), QStringLiteral("November")};
    const QStringList ordinals{QStringLiteral("first"), QStringLiteral("third"),        QStringLiteral("twelfth"),
                               QStringLiteral("fifth"), QStringLiteral("twenty-first"), QStringLiteral("thirtieth")};
    const QList<int> days{1, 3, 12, 5, 21, 30};
    const QList<int> monthNumbers{1, 3, 5, 7, 8, 11};
    const auto suffix = [](int day) {
        return day % 10 == 1 && day != 11   ? "st"
               : day % 10 == 2 && day != 12 ? "nd"
               : day % 10 == 3 && day != 13 ? "rd"
                                            : "th";
    };
    const QString decoyText = QStringLiteral("Metformin 500 mg bd, BP 148/92, steps 3-5 at 10.30, aged 67, ward 5B, "
                                             "since 1998, HbA1c 7.2%, Na 140, K 4.5, review in May, walks "
                                             "3000-4000 steps daily.");
    const QStringList decoys = decoyText.chopped(1).split(QStringLiteral(", "));

    QList<ShapeFamily> families{
        {"one-word name, no relation word", {}},
        {"name in capitals", {}},
        {"surname, given", {}},
        {"initials before a surname", {}},
        {"name across a line break", {}},
        {"decomposed name", {}},
        {"date of birth in words, ordinals, dots", {}},
        {"phone with dots, (0), brackets, no spaces", {}},
        {"Medicare with dots or other grouping", {}},
        {"UR / MRN / hospital number", {}},
        {"reported name in another spelling", {}},
        {"known patient in other spellings", {}},
        {"decoys (doses, BP, ranges, times, ages, wards, years, labs)", {}},
        {"name across line breaks, each word opening a line", {}},
        {"one-word name opening a sentence", {}},
        {"dates year first, with spaces, two-digit years, month abbreviations", {}},
        {"DVA file number, IHI", {}},
        {"phone with the area code in brackets, 8-digit local number", {}},
        {"known patient written with invisible characters inside a letter's marks", {}},
    };
    const QStringList unlisted{QStringLiteral("Aroha"),  QStringLiteral("Tevita"),    QStringLiteral("Siosaia"),
                               QStringLiteral("Wiremu"), QStringLiteral("Kowalczyk"), QStringLiteral("Ngata")};
    for (qsizetype i = 0; i < given.size(); ++i) {
        const QString& g = given.at(i);
        const QString& s = surnames.at(i);
        const int year = 1940 + int(i) * 7;
        families[0].cases.append({QStringLiteral("Discussed with %1 today, plan unchanged.").arg(g), {g}, {}, {}, {}});
        families[1].cases.append(
            {QStringLiteral("RE: %1, %2. Seen today.").arg(s.toUpper(), g), {s.toUpper(), g}, {}, {}, {}});
        families[2].cases.append({QStringLiteral("%1, %2 attended for review.").arg(s, g), {s, g}, {}, {}, {}});
        families[3].cases.append({QStringLiteral("%1. %2 attended for review.").arg(g.left(1), s), {s}, {}, {}, {}});
        families[4].cases.append({QStringLiteral("Seen with %1\n%2 today.").arg(g, s), {g, s}, {}, {}, {}});
        families[5].cases.append({QStringLiteral("Discussed with %1 today.").arg(decomposed(accented.at(i))),
                                  {decomposed(accented.at(i))},
                                  {},
                                  {},
                                  {}});
        for (const QString& date : {QStringLiteral("the %1 of %2 %3").arg(ordinals.at(i), months.at(i)).arg(year),
                                    QStringLiteral("%1%2 %3 %4")
                                        .arg(days.at(i))
                                        .arg(QLatin1String(suffix(days.at(i))), months.at(i))
                                        .arg(year),
                                    QStringLiteral("%1.%2.%3")
                                        .arg(days.at(i), 2, 10, QLatin1Char('0'))
                                        .arg(i + 3, 2, 10, QLatin1Char('0'))
                                        .arg(year)})
            families[6].cases.append({QStringLiteral("DOB %1, seen today.").arg(date),
                                      {QString(date).remove(QStringLiteral("the "))},
                                      {},
                                      {},
                                      {}});
        const QString local = QStringLiteral("%1%2").arg(345 + i).arg(678 + i);
        for (const QString& phone :
             {QStringLiteral("04%1.%2.%3").arg(12 + i).arg(345 + i).arg(678 + i),
              QStringLiteral("+61 (0)4%1 %2 %3").arg(12 + i).arg(345 + i).arg(678 + i),
              QStringLiteral("(02)9%1%2").arg(876 + i).arg(5432 + i), QStringLiteral("04%1%2").arg(12 + i).arg(local)})
            families[7].cases.append({QStringLiteral("Mobile %1, call after five.").arg(phone), {phone}, {}, {}, {}});
        const QString card = cardDigits(int(i) * 13 + 5);
        for (const QString& number :
             {card.left(4) + '.' + card.mid(4, 5) + '.' + card.mid(9, 1),
              card.left(2) + ' ' + card.mid(2, 4) + ' ' + card.mid(6, 4),
              card.left(3) + ' ' + card.mid(3, 3) + ' ' + card.mid(6, 3) + ' ' + card.mid(9, 2)})
            families[8].cases.append({QStringLiteral("Medicare %1 on file.").arg(number), {number}, {}, {}, {}});
        const QString record = QString::number(4100000 + int(i) * 1237);
        for (const QString& label : {QStringLiteral("UR"), QStringLiteral("MRN:"), QStringLiteral("hospital number")})
            families[9].cases.append({QStringLiteral("Seen today, %1 %2.").arg(label, record), {record}, {}, {}, {}});
        const QString full = accented.at(i) + QLatin1Char(' ') + s;
        families[10].cases.append(
            {QStringLiteral("%1 seen. %2 agreed to the plan.").arg(full, decomposed(accented.at(i))),
             {decomposed(accented.at(i))},
             {},
             {full},
             {}});
        families[10].cases.append({QStringLiteral("%1 O'%2 seen. O\u2019%2 agreed to the plan.").arg(g, s),
                                   {QStringLiteral("O\u2019") + s},
                                   {},
                                   {QStringLiteral("%1 O'%2").arg(g, s)},
                                   {}});
        // The record as typed: composed letters, a straight apostrophe, a hyphen, the address on one line.
        const PatientIdentity patient{accented.at(i) + QStringLiteral(" O'%1-Lind").arg(s),
                                      QStringLiteral("%1/%2/%3").arg(days.at(i)).arg(monthNumbers.at(i)).arg(year),
                                      QStringLiteral("04%1 %2 %3").arg(12 + i).arg(345 + i).arg(678 + i),
                                      QStringLiteral("%1 Wattle St, Emberley").arg(12 + i)};
        const QString knownDob =
            QStringLiteral("%1%2 %3 %4").arg(days.at(i)).arg(QLatin1String(suffix(days.at(i))), months.at(i)).arg(year);
        families[11].cases.append(
            {QStringLiteral("Dr Ingrid Halvorsen saw %1 O\u2019%2 Lind, born %3, mobile 04%4.%5.%6, at %7 Wattle "
                            "St\nEmberley.")
                 .arg(decomposed(accented.at(i)), s, knownDob)
                 .arg(12 + i)
                 .arg(345 + i)
                 .arg(678 + i)
                 .arg(12 + i),
             {decomposed(accented.at(i)), QStringLiteral("O\u2019") + s, knownDob, QStringLiteral("Wattle St")},
             {},
             {QStringLiteral("Dr Ingrid Halvorsen")},
             patient});
        families[12].cases.append({decoyText, {}, decoys, {}, {}});
        const QString& u = unlisted.at(i);
        families[13].cases.append({QStringLiteral("Patient: %1\n%2\nSeen today.").arg(g, s), {g, s}, {}, {}, {}});
        families[13].cases.append(
            {QStringLiteral("Referral for:\n%1\n%2\n\nPlan unchanged.").arg(u, s), {u, s}, {}, {}, {}});
        families[14].cases.append({QStringLiteral("%1 attended alone. Plan unchanged.").arg(u), {u}, {}, {}, {}});
        families[14].cases.append({QStringLiteral("Seen today. %1 agreed to the plan.").arg(s), {s}, {}, {}, {}});
        const int day = days.at(i);
        const int month = monthNumbers.at(i);
        static const char* abbreviations[] = {"Jan", "Mar", "May", "Jul", "Aug", "Nov"};
        for (const QString& date :
             {QStringLiteral("%1/%2/%3")
                  .arg(year)
                  .arg(month, 2, 10, QLatin1Char('0'))
                  .arg(day, 2, 10, QLatin1Char('0')),
              QStringLiteral("%1 %2 %3")
                  .arg(day, 2, 10, QLatin1Char('0'))
                  .arg(month, 2, 10, QLatin1Char('0'))
                  .arg(year),
              QStringLiteral("%1-%2-%3").arg(day).arg(month).arg(year % 100, 2, 10, QLatin1Char('0')),
              QStringLiteral("%1-%2-%3").arg(day).arg(QLatin1String(abbreviations[i])).arg(year)})
            families[15].cases.append({QStringLiteral("DOB %1, seen today.").arg(date), {date}, {}, {}, {}});
        const QString dva = QStringLiteral("%1X%2").arg(QLatin1Char("NVQSWT"[i])).arg(139542 + int(i) * 1111);
        const QString ihi =
            QStringLiteral("8003 60%1 %2 %3").arg(81 + i).arg(2345 + int(i) * 11).arg(6789 - int(i) * 7);
        families[16].cases.append({QStringLiteral("DVA file number %1, gold card.").arg(dva), {dva}, {}, {}, {}});
        families[16].cases.append(
            {QStringLiteral("IHI %1 on the referral.").arg(ihi), {ihi, ihi.right(9)}, {}, {}, {}});
        for (const QString& phone :
             {QStringLiteral("(04) 6%1 %2").arg(263 + int(i) * 101, 4, 10, QLatin1Char('0')).arg(707 + i),
              QStringLiteral("4%1").arg(4166727 + int(i) * 1013)})
            families[17].cases.append({QStringLiteral("Call %1 after five.").arg(phone), {phone}, {}, {}, {}});
        // The record as typed (composed); the dictation with a soft hyphen or a joiner between a letter and its mark.
        const QString composedGiven = accented.at(i);
        const QString decomposedGiven = decomposed(composedGiven);
        const QString invisible = QString(QChar(i % 2 == 0 ? 0x00AD : 0x200B));
        QString split = decomposedGiven;
        for (qsizetype at = split.size() - 1; at > 0; --at) {
            if (split.at(at).category() == QChar::Mark_NonSpacing)
                split.insert(at, invisible);
        }
        // The check reports the surname: the given name, written apart from the record, is the record's to hide.
        families[18].cases.append({QStringLiteral("Discussed with %1 %2 today.").arg(split, s),
                                   {split, s},
                                   {},
                                   {s},
                                   PatientIdentity{composedGiven + QLatin1Char(' ') + s, {}, {}, {}}});
    }
    return families;
}

struct ShapeOutcome {
    int sentUnwarned = 0; ///< sends without a warning that held an identifier of their dictation
    int refused = 0;
    int decoysTouched = 0; ///< decoy phrases not sent as dictated
};

ShapeOutcome enhanceShapes(const QList<ShapeCase>& cases) {
    LoopbackBedrock bedrock(QStringLiteral("Seen."));
    Settings& settings = bedrock.settings;
    test::BedrockProxy& proxy = bedrock.proxy;
    settings.setValue(SettingsKeys::redactPII, true);
    const ShapeCase* current = nullptr;
    // The check reports what the case says it reports, where it stands in what the check read.
    const test::FakeAnalysisModel check([&current](const QString& chunk, int) -> GenerationResult {
        QList<test::ModelSpan> spans;
        for (const QString& name : current->reported) {
            if (chunk.contains(name))
                spans.append({QStringLiteral("personName"), name, {}});
        }
        return test::analysisJson(spans);
    });
    CloudBoundText cloudText(settings, check.model());
    cloudText.setPatientSource([&current] { return current->patient; });
    BedrockEnhanceProvider provider(settings, cloudText, keys);
    ShapeOutcome outcome;
    for (const ShapeCase& shape : cases) {
        current = &shape;
        const Send send = enhanceOnce(provider, proxy, shape.text);
        const Result<EnhanceResponse>& response = *send.response;
        if (!send.sent) {
            ++outcome.refused;
            outcome.decoysTouched += int(shape.decoys.size());
            continue;
        }
        const QString sent = userMessage(proxy.body());
        const bool warned = response.ok() && response.value().warning;
        if (!warned && std::any_of(shape.identifiers.cbegin(), shape.identifiers.cend(),
                                   [&sent](const QString& identifier) { return sent.contains(identifier); }))
            ++outcome.sentUnwarned;
        for (const QString& decoy : shape.decoys)
            outcome.decoysTouched += sent.contains(decoy) ? 0 : 1;
    }
    return outcome;
}

/// Prints one row per shape family; true when none sent an identifier unwarned and no decoy was touched.
bool reportShapes() {
    bool met = true;
    for (const ShapeFamily& family : shapeFamilies()) {
        const ShapeOutcome outcome = enhanceShapes(family.cases);
        std::printf("shape \"%s\": %d dictations; sent unwarned holding an identifier %d (goal 0), held back with "
                    "the reason shown %d, decoy phrases touched %d (goal 0)\n",
                    family.label, int(family.cases.size()), outcome.sentUnwarned, outcome.refused,
                    outcome.decoysTouched);
        met &= outcome.sentUnwarned == 0 && outcome.decoysTouched == 0;
    }
    return met;
}

/// Name-free dictations with redaction on and a check that finds nothing, as a perfect check finds nothing in
/// them: how many are held back with the question, whether it names its words, and whether its first way on
/// (the words hidden) then sends them. True when at most 3 % are held back.
bool reportNameFree() {
    LoopbackBedrock bedrock(QStringLiteral("Seen."));
    bedrock.settings.setValue(SettingsKeys::redactPII, true);
    const test::FakeAnalysisModel check([](const QString&, int) -> GenerationResult { return test::analysisJson({}); });
    CloudBoundText cloudText(bedrock.settings, check.model());
    BedrockEnhanceProvider provider(bedrock.settings, cloudText, keys);
    const QList<QString> corpus = test::nameFreeDictations(300);
    int refused = 0;
    int named = 0;
    int sentHidden = 0;
    QMap<QString, int> tripped;
    for (const QString& text : corpus) {
        const Send send = enhanceOnce(provider, bedrock.proxy, text);
        if (send.sent)
            continue;
        ++refused;
        const QString message = send.response->ok() ? QString() : send.response->error().message;
        static const QRegularExpression quoted(QStringLiteral("\u201C([^\u201D]+)\u201D"));
        bool anyNamed = false;
        for (auto it = quoted.globalMatch(message); it.hasNext();) {
            ++tripped[it.next().captured(1)];
            anyNamed = true;
        }
        named += anyNamed ? 1 : 0;
        sentHidden += enhanceOnce(provider, bedrock.proxy, text, true).sent ? 1 : 0;
    }
    QList<std::pair<int, QString>> most;
    for (auto it = tripped.cbegin(); it != tripped.cend(); ++it)
        most.append({it.value(), it.key()});
    std::sort(most.begin(), most.end(), std::greater<>());
    QStringList shown;
    for (qsizetype index = 0; index < std::min<qsizetype>(8, most.size()); ++index)
        shown.append(QStringLiteral("%1 (%2)").arg(most.at(index).second).arg(most.at(index).first));
    const double share = 100.0 * refused / double(corpus.size());
    std::printf("name-free dictations, check finds nothing: %d of %d held back with the question (%.1f %%, goal 3 %% "
                "or less), %d of them naming the words; sent with those words hidden: %d of %d; words asked about "
                "most: %s\n",
                refused, int(corpus.size()), share, named, sentHidden, refused, qPrintable(shown.join(", ")));
    return share <= 3.0 && named == refused && sentHidden == refused;
}

/// Documents and Enhances of an on-device session whose clinician has not answered the question yet.
int requestsBeforeConsent(const QList<test::GeneratedDictation>& corpus) {
    LoopbackBedrock bedrock(QStringLiteral("Dear colleague."));
    Settings& settings = bedrock.settings;
    test::BedrockProxy& proxy = bedrock.proxy;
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
    met &= reportShapes();
    met &= reportNameFree();
    const int beforeConsent = requestsBeforeConsent(corpus);
    std::printf("requests sent from an on-device session before consent: %d (goal 0)\n", beforeConsent);
    met &= beforeConsent == 0;
    if (!met)
        std::printf("a goal was missed\n");
    return met ? 0 : 1;
}
