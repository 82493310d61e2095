// SPDX-License-Identifier: GPL-3.0-or-later
#include "medication/DrugLexiconCorrector.h"
#include "medication/DrugMentionTagger.h"
#include "medication/TaggerModel.h"
#include "medication/TaggerReply.h"

#include <QTest>

using namespace vantrel;

namespace {

// Each inner list holds the names of one drug. The corrector and the tagger context below are both
// built from this list, so they know the same drugs.
const QList<QStringList> groups{
    {QStringLiteral("atorvastatin"), QStringLiteral("Lipitor")},
    {QStringLiteral("Metformin")},
    {QStringLiteral("insulin glargine"), QStringLiteral("Lantus")},
};

/// The model as the test scripts it: records the request and answers when told to.
class ScriptedModel final : public TaggerModel {
public:
    // The callback is only stored, which lets a test look at the state before the reply or cancel
    // in between. The cancel token is ignored, so a cancelled pass must be noticed by the tagger
    // itself. A second request replaces the callback of the first.
    void respond(const Request& request, const CancelToken&, std::function<void(Result<QString>)> done) override {
        requests.append(request);
        pending = std::move(done);
    }
    // Clearing `pending` before the call means each request is answered once, and a request made
    // from inside the callback is not wiped out afterwards. There must be a request waiting:
    // calling an empty std::function throws.
    void answer(Result<QString> reply) { std::exchange(pending, nullptr)(std::move(reply)); }

    QList<Request> requests;
    std::function<void(Result<QString>)> pending;
};

// Turns mentions into lines such as "Metforman corrected -> Metformin", so that a whole result is
// compared at once and a failure prints readable text.
QStringList shown(const QList<TaggedDrugMention>& mentions) {
    QStringList lines;
    for (const TaggedDrugMention& mention : mentions) {
        const char* status = mention.status == TaggedMentionStatus::recognized  ? "recognized"
                             : mention.status == TaggedMentionStatus::corrected ? "corrected"
                                                                                : "uncertain";
        lines.append(mention.span + QLatin1Char(' ') + QLatin1String(status) +
                     (mention.suggestion ? QStringLiteral(" -> ") + *mention.suggestion : QString()));
    }
    return lines;
}

} // namespace

// Covers the tagger from the inside out: first the parsing of model replies and its two helpers,
// which need no model, then whole passes through DrugMentionTagger with a ScriptedModel in place
// of a real one. In a whole pass the test calls tag(), looks at the recorded request, and then
// sends the reply that makes the callback run.
class TestDrugMentionTagger : public QObject {
    Q_OBJECT

    const DrugLexiconCorrector m_corrector{groups, {QStringLiteral("tablet"), QStringLiteral("daily")}};
    // Built from m_corrector, so it must stay declared after it: members are initialised in the
    // order of their declaration.
    const DrugTaggerContext m_context = DrugTaggerContext::make(m_corrector, groups);

private Q_SLOTS:
    void repliesAreReadLineByLineAgainstTheTranscript_data() {
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("mentions");
        // The transcript has "lipitor" and the reply "Lipitor". They match regardless of case, and
        // the mention shows the reply's casing.
        QTest::newRow("bullet, quotes and tab; casing kept")
            << QStringLiteral("on lipitor 40 mg") << QStringLiteral("- \"Lipitor\"\trecognized")
            << QStringList{QStringLiteral("Lipitor recognized")};
        QTest::newRow("only whole words of the transcript")
            << QStringLiteral("pineapple juice, no pine nuts")
            << QStringLiteral("pine\tgarbled\npineapple juices\tgarbled") << QStringList{};
        // Without its dose words the first line has the key "metformin", the same as the second.
        // The mention keeps the full span of the first line, dose included.
        QTest::newRow("one mention per key, the first line wins")
            << QStringLiteral("Metformin 500 mg, then metformin")
            << QStringLiteral("Metformin 500 mg\tgarbled\nmetformin\trecognized")
            << QStringList{QStringLiteral("Metformin 500 mg recognized")};
        QTest::newRow("a key emptied by dose words")
            << QStringLiteral("500 mg twice") << QStringLiteral("500 mg\tgarbled") << QStringList{};
        QTest::newRow("one character") << QStringLiteral("x 5 mg") << QStringLiteral("x\tgarbled") << QStringList{};
        // Plain quotes are removed, as in the first row, but these stay part of the span, which
        // then does not occur in the transcript.
        QTest::newRow("typographic quotes are kept")
            << QStringLiteral("metforman 500 mg") << QStringLiteral("\u201cmetforman\u201d\tgarbled") << QStringList{};
        // The model called the name recognized, yet the result is corrected, because the lexicon
        // decides the status.
        QTest::newRow("misheard name gets the corrector's suggestion")
            << QStringLiteral("Metforman 500 mg bd") << QStringLiteral("* Metforman\trecognized")
            << QStringList{QStringLiteral("Metforman corrected -> Metformin")};
        // "zapvexor" resembles no known drug but stands beside a dose, so it is kept as uncertain
        // rather than dropped.
        QTest::newRow("the status the model wrote changes nothing")
            << QStringLiteral("lipitor and zapvexor 10 mg") << QStringLiteral("Lipitor\tgarbled\nzapvexor\trecognized")
            << QStringList{QStringLiteral("Lipitor recognized"), QStringLiteral("zapvexor uncertain")};
        QTest::newRow("a short garble is dropped even beside a dose")
            << QStringLiteral("zapx 10 mg") << QStringLiteral("zapx\tgarbled") << QStringList{};
        // "blanket" is long enough, but has neither a dose nearby nor a similar drug name to
        // support it.
        QTest::newRow("a word far from any dose and unlike any drug")
            << QStringLiteral("the blanket was removed") << QStringLiteral("blanket\tgarbled") << QStringList{};
        // The blank lines, the lone tab, the empty quotes and the bare bullet give nothing and do
        // not stop the parsing. The last line is still read despite its bullet, padding, third
        // field and carriage return.
        QTest::newRow("malformed lines are skipped")
            << QStringLiteral("lantus 20 units nocte")
            << QStringLiteral("\n\t\n\"\"\n-\t\n\r\n•  lantus 20 units nocte \t garbled\textra\r\n")
            << QStringList{QStringLiteral("lantus 20 units nocte recognized")};
        QTest::newRow("no usable line") << QStringLiteral("lantus") << QStringLiteral("None found.") << QStringList{};
    }
    void repliesAreReadLineByLineAgainstTheTranscript() {
        QFETCH(QString, transcript);
        QFETCH(QString, reply);
        QFETCH(QStringList, mentions);
        QCOMPARE(shown(TaggerReply::parse(reply, transcript, m_context)), mentions);
    }

    void trailingDoseWordsAreStripped_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stripped");
        QTest::newRow("dose and frequency") << QStringLiteral("metformin 500 mg bd") << QStringLiteral("metformin");
        // Words are taken off from the end, "nocte", then "units", then "20", until one is reached
        // that is not a dose word.
        QTest::newRow("units at night") << QStringLiteral("insulin glargine 20 units nocte")
                                        << QStringLiteral("insulin glargine");
        // Stripping stops at "metformin", so the "mg" before it is never looked at.
        QTest::newRow("leading dose words stay") << QStringLiteral("mg metformin") << QStringLiteral("mg metformin");
        QTest::newRow("nothing left") << QStringLiteral("500 mg") << QString();
    }
    void trailingDoseWordsAreStripped() {
        QFETCH(QString, key);
        QFETCH(QString, stripped);
        QCOMPARE(TaggerReply::stripTrailingDoseWords(key), stripped);
    }

    void doseMustStandWithinTwentyCharacters_data() {
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<bool>("near");
        QTest::newRow("mL") << QStringLiteral("zapvexor 5 mL") << true;
        // Only "/hour" separates this from the row above: an amount followed by a rate does not
        // count.
        QTest::newRow("a rate is no dose") << QStringLiteral("zapvexor 5 ml/hour") << false;
        QTest::newRow("a rate with spaces") << QStringLiteral("zapvexor 5 ml / hour") << false;
        QTest::newRow("before the span") << QStringLiteral("10 mg of zapvexor") << true;
        // There are 24 characters between the name and "10 mg", which is just over the limit.
        QTest::newRow("too far") << QStringLiteral("zapvexor was taken with food at 10 mg") << false;
        // The dose is too far from the first occurrence but directly follows the second, so every
        // occurrence has to be tried, whatever its case.
        QTest::newRow("a later occurrence") << QStringLiteral("zapvexor was taken with food; ZAPVEXOR 2.5 mcg") << true;
        // The unit must end at a word boundary; otherwise the "g" that begins "grammes" would
        // count.
        QTest::newRow("a unit inside a word") << QStringLiteral("zapvexor 5 grammes") << false;
    }
    void doseMustStandWithinTwentyCharacters() {
        QFETCH(QString, transcript);
        QFETCH(bool, near);
        QCOMPARE(TaggerReply::hasDoseNearby(QStringLiteral("zapvexor"), transcript), near);
    }

    void instructionsAndUserTurnGoToTheModel() {
        ScriptedModel model;
        DrugMentionTagger tagger(model);
        std::optional<Result<QList<TaggedDrugMention>>> result;
        // The Task is a temporary and is gone once this statement ends, yet the later reply is
        // still accepted: letting go of a Task does not cancel its pass.
        tagger.tag(QStringLiteral(" on lipitor 40 mg\n"), m_context, Task::start().token(),
                   [&](auto r) { result = std::move(r); });
        QCOMPARE(model.requests.size(), 1);
        const TaggerModel::Request& request = model.requests.front();
        // Pins the length of the whole instruction text, so any edit that changes it must be
        // matched here.
        QCOMPARE(request.instructions.size(), 932);
        QVERIFY(request.instructions.contains(QStringLiteral(
            "Output one line per mention: VERBATIM<tab>STATUS where STATUS is 'recognized' if the verbatim "
            "text is a real medication name, or 'garbled' if it sits in a medication context but is not a "
            "recognizable medication.")));
        // The transcript goes to the model untrimmed, with its leading space and line break.
        QCOMPARE(request.userTurn, QStringLiteral("Transcript:\n on lipitor 40 mg\n"));
        QCOMPARE(request.temperature, 0.1);
        QCOMPARE(request.topP, 1.0);
        // Nothing may be reported before the model has answered.
        QVERIFY(!result);
        model.answer(QStringLiteral("\n  Lipitor\trecognized  \n"));
        QVERIFY(result && result->ok());
        QCOMPARE(shown(result->value()), QStringList{QStringLiteral("Lipitor recognized")});
    }

    void blankTranscriptNeedsNoModel() {
        ScriptedModel model;
        std::optional<Result<QList<TaggedDrugMention>>> result;
        // The callback has to run before tag() returns, because the tagger is a temporary and the
        // model never receives a request. The outcome is an empty success, not an error.
        DrugMentionTagger(model).tag(QStringLiteral(" \n "), m_context, Task::start().token(),
                                     [&](auto r) { result = std::move(r); });
        QVERIFY(model.requests.isEmpty());
        QVERIFY(result && result->ok() && result->value().isEmpty());
    }

    void failuresAndCancellationComeBackUnchanged() {
        ScriptedModel model;
        DrugMentionTagger tagger(model);
        std::optional<Result<QList<TaggedDrugMention>>> result;
        tagger.tag(QStringLiteral("lipitor"), m_context, Task::start().token(), [&](auto r) { result = std::move(r); });
        model.answer(Error::failure(QStringLiteral("The local model could not be loaded.")));
        QVERIFY(result && !result->ok());
        QCOMPARE(result->error().message, QStringLiteral("The local model could not be loaded."));

        // A reply that arrives after the pass was cancelled is not read.
        const Task task = Task::start();
        // Here the Task is kept in a variable so that it can be cancelled while the request is
        // waiting. `result` still holds the failure from the first pass.
        tagger.tag(QStringLiteral("lipitor"), m_context, task.token(), [&](auto r) { result = std::move(r); });
        task.cancel();
        // The reply itself is valid and would give a recognized mention, so only the cancellation
        // can turn it into an error.
        model.answer(QStringLiteral("Lipitor\trecognized"));
        // Checking for a cancellation, not just any error, shows that the callback ran again and
        // replaced the earlier failure.
        QVERIFY(result && result->error().isCancellation());
    }
};

QTEST_GUILESS_MAIN(TestDrugMentionTagger)
#include "TestDrugMentionTagger.moc"
