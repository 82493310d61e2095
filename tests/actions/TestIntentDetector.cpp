// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/BuiltInActions.h"
#include "actions/IntentDetector.h"
#include "actions/IntentPrompt.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace vantrel;

namespace {

// Tests the path from dictated text to intents: IntentDetector::plan chooses where detection runs,
// IntentPrompt::systemPrompt words the request, parse checks the JSON reply against the
// transcript, and actionableIntents picks those to act on. Replies are built as text by
// intentJson() and reply(), and described() flattens the parsed intents so that tables can state
// them. The tests share this transcript, and evidence has to be found in it for an intent to
// survive. Its line break, tab and run of three spaces make white space matter in that search.
const QString transcript = u"Her HbA1c is 9.1.\nI'll refer her to endocrinology for review,\tand I'll   chase the "
                           u"lipids next week. The GP had already referred her to ophthalmology. I'll call her on "
                           u"Friday."_s;

/// One intent as "kind|status|evidence|target", "-" for no target: the parts a table can state.
QString described(const DetectedIntent& intent) {
    // Indexed by the integer value of the status, so the order here must follow the enum's
    // declaration; value 3, for instance, reads as "declined".
    static const QStringList statuses{"willDo",   "alreadyDone", "conditional",
                                      "declined", "someoneElse", "justMentioned"};
    return QStringList{intent.kind, statuses.at(int(intent.status)), intent.evidence, intent.target.value_or("-"_L1)}
        .join('|'_L1);
}

// Inserts the texts without JSON escaping: a quote in the evidence would end the string early, and
// a backslash sequence reaches the parser as an escape. A null target leaves the key out, while a
// blank one is still written.
QString intentJson(const QString& evidence, const QString& kind, const QString& status, const QString& target = {}) {
    QString object = uR"({"evidence": "%1", "kind": "%2", "status": "%3")"_s.arg(evidence, kind, status);
    if (!target.isNull())
        object += uR"(, "target": "%1")"_s.arg(target);
    return object + '}'_L1;
}

// Wraps finished objects in the outer object that parse expects. Test functions that fetch a
// column called reply hide this function with their local variable, so it is called from the data
// functions and from tests without that column.
QString reply(const QStringList& intents) { return uR"({"intents": [)"_s + intents.join(", "_L1) + "]}"_L1; }

const QString referral = intentJson("I'll refer her to endocrinology", "referral", "willDo", "Endocrinology");
const QString chase = intentJson("I'll chase the lipids next week", "followUp", "willDo");
const QString call = intentJson("I'll call her on Friday", "followUp", "willDo");

// Opened without QIODevice::Text, so line endings are compared as the file stores them. A file
// that cannot be opened aborts the run instead of failing one row.
QString golden(const QString& name) {
    QFile file(test::fixturePath("actions/"_L1 + name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing golden %s", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestIntentDetector : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void plan_data() {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("modelOnDisk");
        QTest::addColumn<int>("kind");
        using Kind = IntentDetector::Plan::Kind;
        // A model on disk decides the plan whichever provider is set. Looping over the list gives
        // a provider added later its row without a change here.
        for (EnhanceProviderID provider : allEnhanceProviderIDs)
            QTest::addRow("%s with model", qPrintable(rawValue(provider)))
                << rawValue(provider) << true << int(Kind::onDevice);
        // Without a model the provider decides: these two go to the cloud, the next two lead to an
        // offer to download one.
        QTest::newRow("cloud") << "cloud-openrouter" << false << int(Kind::cloud);
        QTest::newRow("bedrock") << "bedrock-au" << false << int(Kind::cloud);
        QTest::newRow("apple") << "apple-foundation" << false << int(Kind::offerModelDownload);
        QTest::newRow("mlx") << "mlx-local" << false << int(Kind::offerModelDownload);
    }

    void plan() {
        QFETCH(QString, provider);
        QFETCH(bool, modelOnDisk);
        QFETCH(int, kind);
        // The lookup result is dereferenced at once, so provider texts in the table must be raw
        // values that it knows.
        const IntentDetector::Plan plan = IntentDetector::plan(*enhanceProviderFromRawValue(provider), modelOnDisk);
        QCOMPARE(int(plan.kind), kind);
        QVERIFY(plan.reason.isEmpty());
    }

    void unavailablePlansCompareTheirReasons() {
        using Plan = IntentDetector::Plan;
        QVERIFY(Plan::unavailable(QStringLiteral("a")) == Plan::unavailable(QStringLiteral("a")));
        QVERIFY(Plan::unavailable(QStringLiteral("a")) != Plan::unavailable(QStringLiteral("b")));
        // An empty reason on the left leaves the kind to tell the two apart, so equality cannot
        // rest on the reason alone.
        QVERIFY(Plan::unavailable(QString()) != Plan::offerModelDownload());
    }

    void promptListsTheActions_data() {
        QTest::addColumn<QList<ActionDefinition>>("actions");
        QTest::addColumn<QString>("goldenFile");
        QTest::newRow("built-in library") << builtInActions() << "intent-prompt-built-in.txt";
        QTest::newRow("no actions") << QList<ActionDefinition>{} << "intent-prompt-no-actions.txt";
    }

    void promptListsTheActions() {
        QFETCH(QList<ActionDefinition>, actions);
        QFETCH(QString, goldenFile);
        QCOMPARE(IntentPrompt::systemPrompt(actions), golden(goldenFile));
    }

    void promptTakesOnlyTheActionsItIsGiven() {
        // A copy of a built-in with its id and description replaced; its other fields stay, and
        // the prompt must show the new texts, followed by "other".
        ActionDefinition discharge = builtInActions().at(1);
        discharge.id = "discharge"_L1;
        discharge.detectionDescription = "a discharge summary."_L1;
        const QString prompt = IntentPrompt::systemPrompt({discharge});
        QVERIFY(prompt.contains(u"2. \"kind\" — one of:\n   - \"discharge\": a discharge summary.\n   - \"other\":"_s));
        QVERIFY(prompt.contains(u"\n\n4. \"target\" — omit.\n\n"_s));
        // The closing quote is part of the search, so the word may occur in prose but not as a
        // quoted id.
        QVERIFY(!prompt.contains("referral\""_L1));
    }

    // Expected lists use the format of described(). An empty list still means a successful parse:
    // an intent that fails a check is dropped without failing the reply.
    void parsesCheckedIntents_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("expected");
        const QString referralIntent = "referral|willDo|I'll refer her to endocrinology|Endocrinology"_L1;
        const QString chaseIntent = "followUp|willDo|I'll chase the lipids next week|-"_L1;
        QTest::newRow("empty list") << uR"({"intents": []})"_s << QStringList{};
        QTest::newRow("plain") << reply({referral, chase}) << QStringList{referralIntent, chaseIntent};
        QTest::newRow("code fence and prose")
            << u"Here you are:\n```json\n"_s + reply({referral}) + u"\n```\nHope that helps."_s
            << QStringList{referralIntent};
        QTest::newRow("other keys ignored, null target")
            << reply(
                   {u"{\"evidence\": \"I'll call her on Friday\", \"kind\": \"followUp\", \"status\": \"willDo\", \"target\": null, \"confidence\": 0.9}"_s})
            << QStringList{u"followUp|willDo|I'll call her on Friday|-"_s};
        // Matching ignores case and the amount of white space, but the result keeps the reply's
        // own capitals and loses just the outer padding.
        QTest::newRow("case and white space differ from the dictation")
            << reply({intentJson("  i'll CHASE the lipids next week ", "followUp", "willDo")})
            << QStringList{u"followUp|willDo|i'll CHASE the lipids next week|-"_s};
        // The doubled backslash puts a JSON escape into the reply, which decodes to a real line
        // break. It matches the space in the dictation and stays in the returned evidence.
        QTest::newRow("line break where the dictation has a space")
            << reply({intentJson(u"I'll refer her to\\nendocrinology"_s, "referral", "willDo")})
            << QStringList{u"referral|willDo|I'll refer her to\nendocrinology|-"_s};
        QTest::newRow("one word changed")
            << reply({intentJson("I'll refer him to endocrinology", "referral", "willDo"), chase})
            << QStringList{chaseIntent};
        // Folding stops at white space and case: punctuation has to agree with the dictation.
        QTest::newRow("comma the dictation lacks")
            << reply({intentJson("I'll refer her, to endocrinology", "referral", "willDo")}) << QStringList{};
        // Blank evidence needs a rule of its own, since an empty string is contained in every
        // text.
        QTest::newRow("blank evidence") << reply({intentJson(" \n", "followUp", "willDo")}) << QStringList{};
        // Status names are case-sensitive, and an unknown one drops its intent; a missing status
        // fails the whole reply, as the table of unreadable replies shows.
        QTest::newRow("status with a capital")
            << reply({intentJson("I'll call her on Friday", "followUp", "WillDo")}) << QStringList{};
        QTest::newRow("unknown kind kept as given")
            << reply({intentJson("I'll call her on Friday", "Referral", "willDo")})
            << QStringList{u"Referral|willDo|I'll call her on Friday|-"_s};
        QTest::newRow("other statuses parsed")
            << reply({intentJson("The GP had already referred her to ophthalmology", "referral", "someoneElse",
                                 "Ophthalmology")})
            << QStringList{u"referral|someoneElse|The GP had already referred her to ophthalmology|Ophthalmology"_s};
        QTest::newRow("same target in other case and padding")
            << reply({referral, intentJson("endocrinology for review", "referral", "willDo", " endocrinology ")})
            << QStringList{referralIntent};
        // Duplicates are recognised by kind and target, with the target trimmed and compared
        // without case. Status is not part of that key, so the earlier alreadyDone displaces the
        // later willDo.
        QTest::newRow("same target, other status: first wins")
            << reply({intentJson("endocrinology for review", "referral", "alreadyDone", "Endocrinology"), referral})
            << QStringList{u"referral|alreadyDone|endocrinology for review|Endocrinology"_s};
        QTest::newRow("same target, other kind")
            << reply({referral, intentJson("endocrinology", "literatureReview", "willDo", "Endocrinology")})
            << QStringList{referralIntent, u"literatureReview|willDo|endocrinology|Endocrinology"_s};
        QTest::newRow("different targets")
            << reply({referral, intentJson("referred her to ophthalmology", "referral", "willDo", "Ophthalmology")})
            << QStringList{referralIntent, u"referral|willDo|referred her to ophthalmology|Ophthalmology"_s};
        QTest::newRow("with and without a target")
            << reply({referral, intentJson("endocrinology for review", "referral", "willDo")})
            << QStringList{referralIntent, u"referral|willDo|endocrinology for review|-"_s};
        // Two intents of one kind without targets are not duplicates, otherwise the phone call
        // would vanish behind the lipids.
        QTest::newRow("follow-ups without targets all kept")
            << reply({chase, call}) << QStringList{chaseIntent, u"followUp|willDo|I'll call her on Friday|-"_s};
        QTest::newRow("blank target is no target")
            << reply({intentJson("I'll call her on Friday", "followUp", "willDo", "   ")})
            << QStringList{u"followUp|willDo|I'll call her on Friday|-"_s};
    }

    void parsesCheckedIntents() {
        QFETCH(QString, reply);
        QFETCH(QStringList, expected);
        const Result<QList<DetectedIntent>> parsed = IntentDetector::parse(reply, transcript);
        // The message argument may be evaluated even when the check passes, so error() is asked
        // for just when there is one.
        QVERIFY2(parsed.ok(), qPrintable(parsed.ok() ? QString() : parsed.error().message));
        QStringList got;
        QSet<QUuid> ids;
        for (const DetectedIntent& intent : parsed.value()) {
            got.append(described(intent));
            ids.insert(intent.id);
            QVERIFY(!intent.id.isNull());
        }
        QCOMPARE(got, expected);
        // Equal ids would collapse in the set, so its size shows that the intents of one reply
        // have distinct ids.
        QCOMPARE(ids.size(), expected.size());
    }

    // Replies from outside the program: none may crash, and each fails whole with the reply quoted.
    void rejectsUnreadableReplies_data() {
        QTest::addColumn<QString>("reply");
        QTest::newRow("empty") << QString();
        QTest::newRow("no brace") << u"I could not find any actions."_s;
        // Both braces occur, but the closing one comes first, so a search for the object's ends
        // finds them in the wrong order.
        QTest::newRow("closing brace only") << u"} nothing {"_s;
        // The object is complete, yet braces in the prose after it make the reply unreadable. The
        // accepted row with a code fence has prose without braces.
        QTest::newRow("brace in a sentence after the object") << reply({chase}) + u" (see {above})."_s;
        // Chopping three characters removes "}]}" and one brace goes back: the element is closed,
        // the array and the outer object are not, though a closing brace can still be found.
        QTest::newRow("truncated") << reply({chase}).chopped(3) + '}'_L1;
        QTest::newRow("an array inside braces") << u"{[1, 2]}"_s;
        QTest::newRow("no intents key") << uR"({"actions": []})"_s;
        QTest::newRow("intents not an array") << uR"({"intents": {"kind": "referral"}})"_s;
        QTest::newRow("element not an object") << uR"({"intents": ["referral"]})"_s;
        // The first element is valid, but a missing key in the second rejects the reply as a
        // whole.
        QTest::newRow("one element without status")
            << reply({chase, u"{\"evidence\": \"I'll call her on Friday\", \"kind\": \"followUp\"}"_s});
        QTest::newRow("evidence a number") << reply({uR"({"evidence": 3, "kind": "followUp", "status": "willDo"})"_s});
        QTest::newRow("kind null") << reply(
            {u"{\"evidence\": \"I'll call\", \"kind\": null, \"status\": \"willDo\"}"_s});
        QTest::newRow("target a list") << reply(
            {u"{\"evidence\": \"I'll call\", \"kind\": \"followUp\", \"status\": \"willDo\", \"target\": []}"_s});
        // 5000 brackets open and none closes, so a parser that recurses per level must give up
        // with an error before the stack runs out.
        QTest::newRow("deeply nested") << u"{\"intents\": "_s + QString(5000, '['_L1) + u"}"_s;
        QTest::newRow("invalid UTF-16") << u"{\"intents\": [\""_s + QChar(0xD800) + u"\"]}"_s;
    }

    void rejectsUnreadableReplies() {
        QFETCH(QString, reply);
        const Result<QList<DetectedIntent>> parsed = IntentDetector::parse(reply, transcript);
        QVERIFY(!parsed.ok());
        // The expected error is built from the untouched reply, so parse must quote what it was
        // given and not the part it cut out.
        QCOMPARE(parsed.error().message, IntentPrompt::unparseable(reply).message);
    }

    void errorQuotesTheFirst200Characters() {
        // The first 200 characters are 150 a, one é and 49 b. As é takes more than one byte in
        // UTF-8, a count in bytes would stop before the 49th b.
        const QString longReply = QString(150, 'a'_L1) + u"é"_s + QString(100, 'b'_L1);
        const Result<QList<DetectedIntent>> parsed = IntentDetector::parse(longReply, transcript);
        QVERIFY(!parsed.ok());
        QCOMPARE(parsed.error().message,
                 u"Intent detection returned malformed JSON: "_s + QString(150, 'a'_L1) + u"é"_s + QString(49, 'b'_L1));
        QCOMPARE(IntentPrompt::unparseable(u"no object"_s).message,
                 u"Intent detection returned malformed JSON: no object"_s);
    }

    void keepsOnlyTheIntentsCommittedTo() {
        const Result<QList<DetectedIntent>> parsed = IntentDetector::parse(
            reply({intentJson("The GP had already referred her", "referral", "someoneElse", "Ophthalmology"), chase,
                   intentJson("I'll call her", "followUp", "conditional"), call}),
            transcript);
        QVERIFY(parsed.ok());
        QStringList actionable;
        for (const DetectedIntent& intent : IntentDetector::actionableIntents(parsed.value()))
            actionable.append(intent.evidence);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(actionable, (QStringList{"I'll chase the lipids next week", "I'll call her on Friday"}));
    }
};

QTEST_GUILESS_MAIN(TestIntentDetector)
#include "TestIntentDetector.moc"
