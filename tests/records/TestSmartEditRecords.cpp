// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Json.h"
#include "records/SmartEdit.h"
#include "records/SmartEditCoding.h"
#include "support/TestEnvironment.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

using namespace vantrel;
using namespace vantrel::smartedit;

// Checks smart edits and their rules: storing them as JSON, the errors given for bad records, rule
// summaries, validity and the active directive. The tests work from one complete sample edit,
// changing a field in memory or replacing one part of its encoded form. Decoding checks run the
// decoder through json::decode when a failure has to be looked at, and call it directly when a
// value is expected. The two meta-type declarations let rules and edits be columns in the test
// tables.
Q_DECLARE_METATYPE(vantrel::DeterministicRule)
Q_DECLARE_METATYPE(vantrel::SmartEdit)

namespace {

// The text is ISO 8601; a closing Z makes the result UTC.
QDateTime at(const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate); }

// An edit with its directive, rule, example and last-applied time all filled in. Tests take away
// or change what they need, so a value altered here can affect many of them.
SmartEdit sampleEdit() {
    SmartEdit edit;
    edit.id = QUuid::fromString(QStringLiteral("6F1C2E4A-9B0D-4C3E-8A7F-1D2E3F4A5B6C"));
    edit.name = QStringLiteral("Drop the BP line");
    edit.tier = SmartEditTier::both;
    edit.directiveText = QStringLiteral("Leave out blood pressure.");
    // The last member is case sensitivity, left absent here, which is a different state from
    // false.
    edit.rule = DeterministicRule{LiteralMatcher{QStringLiteral("BP")}, DeleteLineAction{}, std::nullopt};
    edit.examples = {{QUuid::fromString(QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D")),
                      QStringLiteral("BP 120/80"), QString(), at("2026-03-01T08:00:05Z")}};
    edit.position = 5;
    edit.stats = {3, 1, at("2026-03-02T09:30:00Z")};
    edit.createdAt = at("2026-03-01T08:00:05Z");
    edit.updatedAt = at("2026-03-02T10:00:00Z");
    return edit;
}

// Text that is not a JSON object gives an empty object, with no error.
QJsonObject parse(const QByteArray& text) { return QJsonDocument::fromJson(text).object(); }

/// A well-formed record with the value at `path` replaced by `json`; "rule.matcher" and "rule.action" reach into the
/// rule.
QJsonObject withPart(const QString& path, const QJsonValue& json) {
    QJsonObject edit = encode(sampleEdit());
    if (path == QLatin1String("rule.matcher") || path == QLatin1String("rule.action")) {
        // toObject returns a copy, so the changed rule has to be put back into the edit below.
        QJsonObject rule = edit.value(QStringLiteral("rule")).toObject();
        // Skips the five characters of "rule.", so "rule.matcher" sets the key "matcher".
        rule.insert(path.mid(5), json);
        edit.insert(QStringLiteral("rule"), rule);
    } else {
        edit.insert(path, json);
    }
    return edit;
}

// Wraps the decoder so that a failure arrives as a Result with an error to inspect.
Result<SmartEdit> decoded(const QJsonValue& value) {
    return json::decode<SmartEdit>([&] { return decodeSmartEdit(value); });
}

using Tokens = QList<SmartEditPatternToken>;

} // namespace

class TestSmartEditRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Between them the rows use each matcher, action and placeholder that appears in these tests,
    // and all three states of case sensitivity: true, false and absent.
    void everyRuleSurvivesTheStoredForm_data() {
        QTest::addColumn<DeterministicRule>("rule");
        const Tokens everyToken{LiteralToken{QStringLiteral("SpO2 ")}, SmartEditPlaceholder::word,
                                SmartEditPlaceholder::vital, SmartEditPlaceholder::number,
                                SmartEditPlaceholder::restOfLine};
        // The replacement holds a dollar sign and a backslash followed by n, which must come back
        // as the same characters and not as a group reference or a line break.
        QTest::newRow("literal, replace") << DeterministicRule{LiteralMatcher{QStringLiteral("2.5 mg")},
                                                               ReplaceAction{QStringLiteral("$1 \\n")}, true};
        QTest::newRow("literal, deleteLine")
            << DeterministicRule{LiteralMatcher{QStringLiteral("BP")}, DeleteLineAction{}, false};
        QTest::newRow("line pattern, deleteSpan")
            << DeterministicRule{LinePatternMatcher{everyToken}, DeleteSpanAction{}, std::nullopt};
        // A pattern with no tokens can still be stored and read; this test asks nothing about what
        // it would match.
        QTest::newRow("empty line pattern") << DeterministicRule{LinePatternMatcher{}, DeleteLineAction{}, {}};
        QTest::newRow("section heading, collapse")
            << DeterministicRule{SectionHeadingMatcher{QStringLiteral("Plan")}, CollapseBlankLinesAction{}, {}};
    }

    void everyRuleSurvivesTheStoredForm() {
        QFETCH(DeterministicRule, rule);
        // Going through bytes, not just a QJsonObject, brings escaping and parsing into the check.
        const QByteArray stored = QJsonDocument(encode(rule)).toJson(QJsonDocument::Compact);
        QCOMPARE(decodeRule(parse(stored)), rule);
        // The key is written when a choice was made, even if it is false, and left out when none
        // was.
        QCOMPARE(stored.contains("caseSensitive"), rule.caseSensitive.has_value());
    }

    void everyEditSurvivesTheStoredForm_data() {
        QTest::addColumn<SmartEdit>("edit");
        QTest::newRow("full, global") << sampleEdit();
        // Strips the sample of its optional values, so each must be missing from the stored text.
        // It also takes a disabled edit and a negative position through the round trip.
        SmartEdit bare = sampleEdit();
        bare.scope = SmartEditScope::prompt(QStringLiteral("soap-note"));
        bare.tier = SmartEditTier::directive;
        bare.directiveText.reset();
        bare.rule.reset();
        bare.stats.lastAppliedAt.reset();
        // The example list is required, so when empty it is stored as an empty list and not left
        // out.
        bare.examples.clear();
        bare.isEnabled = false;
        bare.position = -7;
        QTest::newRow("prompt scope, optionals absent") << bare;
        SmartEdit ruleOnly = sampleEdit();
        ruleOnly.tier = SmartEditTier::deterministic;
        QTest::newRow("deterministic") << ruleOnly;
    }

    void everyEditSurvivesTheStoredForm() {
        QFETCH(SmartEdit, edit);
        // The edit is stored inside a list, so the list coders are tested along with those for a
        // single edit.
        const QByteArray stored = QJsonDocument(encode(QList<SmartEdit>{edit})).toJson(QJsonDocument::Compact);
        QCOMPARE(decodeSmartEdits(QJsonDocument::fromJson(stored).array()), QList<SmartEdit>{edit});
        // Absent values are left out, never written as null. Compact output has no space after the
        // colon, which is what makes this search work.
        QVERIFY(!stored.contains(":null"));
        QCOMPARE(stored.contains("\"directiveText\""), edit.directiveText.has_value());
        QCOMPARE(stored.contains("\"rule\""), edit.rule.has_value());
        QCOMPARE(stored.contains("\"lastAppliedAt\""), edit.stats.lastAppliedAt.has_value());
        QCOMPARE(stored.contains("\"examples\":[]"), edit.examples.isEmpty());
    }

    void datesAreWholeSecondsInUtc() {
        SmartEdit edit = sampleEdit();
        // The offset is 3600 seconds, one hour ahead of UTC, so 10:00:05.750 is stored as
        // 09:00:05Z. The 750 milliseconds are dropped, not rounded up.
        edit.createdAt = QDateTime(QDate(2026, 3, 1), QTime(10, 0, 5, 750), QTimeZone(3600));
        const QJsonObject stored = encode(edit);
        QCOMPARE(stored.value(QStringLiteral("createdAt")).toString(), QStringLiteral("2026-03-01T09:00:05Z"));
        QCOMPARE(stored.value(QStringLiteral("id")).toString(), QStringLiteral("6F1C2E4A-9B0D-4C3E-8A7F-1D2E3F4A5B6C"));
        QCOMPARE(decodeSmartEdit(stored).createdAt, at("2026-03-01T09:00:05Z"));
        // A space in place of the T, with no zone, is refused; so is a number on the next line.
        QVERIFY(!decoded(withPart(QStringLiteral("createdAt"), QStringLiteral("2026-03-01 09:00:05"))).ok());
        QVERIFY(!decoded(withPart(QStringLiteral("createdAt"), 7.0)).ok());
    }

    // Each row names the part to replace, its new JSON and a piece of the error text. Most
    // messages begin with the key at fault.
    void decodingFailures_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("description");
        // Null counts as missing, and unlike an empty list it is not accepted here.
        QTest::newRow("no examples") << QStringLiteral("examples") << QByteArray("null") << QStringLiteral("missing");
        QTest::newRow("replace without with")
            << QStringLiteral("rule.action") << QByteArray(R"({"type":"replace"})") << QStringLiteral("with: missing");
        // Placeholder names include their angle brackets: "<word>" is known, "word" is not.
        QTest::newRow("placeholder without brackets")
            << QStringLiteral("rule.matcher")
            << QByteArray(R"({"type":"linePattern","tokens":[{"type":"placeholder","class":"word"}]})")
            << QStringLiteral("class: Unknown placeholder class word");
        // The stored key is "class". The value is good, but under any other key it is not found,
        // so the error speaks of a missing class.
        QTest::newRow("placeholderClass key")
            << QStringLiteral("rule.matcher")
            << QByteArray(R"({"type":"linePattern","tokens":[{"type":"placeholder","placeholderClass":"<word>"}]})")
            << QStringLiteral("class: missing");
        QTest::newRow("unknown token") << QStringLiteral("rule.matcher")
                                       << QByteArray(R"({"type":"linePattern","tokens":[{"type":"gap"}]})")
                                       << QStringLiteral("type: Unknown pattern token gap");
        QTest::newRow("regex matcher") << QStringLiteral("rule.matcher")
                                       << QByteArray(R"({"type":"regex","text":"a+"})")
                                       << QStringLiteral("type: Unknown matcher regex");
        QTest::newRow("matcher case differs")
            << QStringLiteral("rule.matcher") << QByteArray(R"({"type":"Literal","text":"a"})")
            << QStringLiteral("type: Unknown matcher Literal");
        QTest::newRow("insert action") << QStringLiteral("rule.action") << QByteArray(R"({"type":"insert"})")
                                       << QStringLiteral("type: Unknown action insert");
        QTest::newRow("unknown tier") << QStringLiteral("tier") << QByteArray(R"("Both")")
                                      << QStringLiteral("tier: Unknown tier Both");
        // Scope is forgiving about which kind it is given, but the kind itself must be there and
        // be a string.
        QTest::newRow("scope without kind")
            << QStringLiteral("scope") << QByteArray(R"({"promptId":"p1"})") << QStringLiteral("kind: missing");
        QTest::newRow("kind not a string")
            << QStringLiteral("scope") << QByteArray(R"({"kind":1})") << QStringLiteral("kind: expected a string");
        // Just the key name is checked, leaving the rest of the message free to change.
        QTest::newRow("position not an integer")
            << QStringLiteral("position") << QByteArray("1.5") << QStringLiteral("position");
    }

    void decodingFailures() {
        QFETCH(QString, path);
        QFETCH(QByteArray, json);
        QFETCH(QString, description);
        // A JSON document holds an object or an array at its top, so a bare null or 1.5 is wrapped
        // in brackets, parsed, and taken out again as the first element.
        const QJsonValue part = QJsonDocument::fromJson("[" + json + "]").array().first();
        const QJsonObject edit = withPart(path, part);
        const Result<SmartEdit> result = decoded(edit);
        QVERIFY(!result.ok());
        // The detail may say more than the row expects. It is printed on failure so that the real
        // message can be seen.
        QVERIFY2(result.error().detail.contains(description), qPrintable(result.error().detail));
        // One bad record fails the whole list it stands in.
        const QJsonArray list{encode(sampleEdit()), edit};
        QVERIFY(!json::decode<QList<SmartEdit>>([&] { return decodeSmartEdits(list); }).ok());
    }

    void extraPayloadKeysAreIgnored() {
        // "with" belongs to the replace action; next to deleteLine it is passed over and does not
        // change which action is read.
        const SmartEdit edit =
            decodeSmartEdit(withPart(QStringLiteral("rule.action"), parse(R"({"type":"deleteLine","with":"x"})")));
        QVERIFY(std::holds_alternative<DeleteLineAction>(edit.rule->action));
    }

    // A scope is tied to a prompt only when the kind is exactly "prompt" and an id is given. Every
    // other row decodes without error but carries no prompt id.
    void scopeIsReadLeniently_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<std::optional<QString>>("promptId");
        QTest::newRow("global") << QByteArray(R"({"kind":"global"})") << std::optional<QString>();
        QTest::newRow("prompt") << QByteArray(R"({"kind":"prompt","promptId":"p1"})")
                                << std::optional<QString>(QStringLiteral("p1"));
        QTest::newRow("prompt without id") << QByteArray(R"({"kind":"prompt"})") << std::optional<QString>();
        QTest::newRow("prompt with null id")
            << QByteArray(R"({"kind":"prompt","promptId":null})") << std::optional<QString>();
        // The id that comes with an unknown kind is dropped, so it cannot tie the edit to a
        // prompt.
        QTest::newRow("unknown kind") << QByteArray(R"({"kind":"team","promptId":"p1"})") << std::optional<QString>();
        QTest::newRow("kind case differs")
            << QByteArray(R"({"kind":"Prompt","promptId":"p1"})") << std::optional<QString>();
    }

    void scopeIsReadLeniently() {
        QFETCH(QByteArray, json);
        QFETCH(std::optional<QString>, promptId);
        const Result<SmartEdit> result = decoded(withPart(QStringLiteral("scope"), parse(json)));
        QVERIFY(result.ok());
        QCOMPARE(result.value().scope.promptId, promptId);
    }

    // The summary depends on the matcher and action together, so the rows go through the pairs
    // whose wording differs, and one pair whose wording does not.
    void summaries_data() {
        QTest::addColumn<DeterministicRule>("rule");
        QTest::addColumn<QString>("summary");
        const LiteralMatcher bp{QStringLiteral("BP")};
        const SectionHeadingMatcher plan{QStringLiteral("Plan")};
        QTest::newRow("literal deleteLine")
            << DeterministicRule{bp, DeleteLineAction{}, {}} << QStringLiteral("Remove lines containing “BP”");
        QTest::newRow("literal deleteSpan")
            << DeterministicRule{bp, DeleteSpanAction{}, {}} << QStringLiteral("Remove “BP”");
        QTest::newRow("literal replace") << DeterministicRule{bp, ReplaceAction{QStringLiteral("Blood pressure")}, {}}
                                         << QStringLiteral("Replace “BP” with “Blood pressure”");
        const Tokens spo2{LiteralToken{QStringLiteral("SpO2 ")}, SmartEditPlaceholder::number};
        // The literal's own closing space is what separates "SpO2" from "any number".
        QTest::newRow("line pattern deleteLine") << DeterministicRule{LinePatternMatcher{spo2}, DeleteLineAction{}, {}}
                                                 << QStringLiteral("Remove lines reading “SpO2 any number”");
        // For a line pattern, deleting the span reads the same as deleting the line in the row
        // above. A literal has different wording for the two.
        QTest::newRow("line pattern deleteSpan") << DeterministicRule{LinePatternMatcher{spo2}, DeleteSpanAction{}, {}}
                                                 << QStringLiteral("Remove lines reading “SpO2 any number”");
        // Token phrases are joined with nothing between them. "any word", ": ", "any vital sign"
        // and "anything" therefore run together as "any word: any vital signanything".
        const Tokens phrases{SmartEditPlaceholder::word, LiteralToken{QStringLiteral(": ")},
                             SmartEditPlaceholder::vital, SmartEditPlaceholder::restOfLine};
        // An empty replacement still shows its pair of quotation marks.
        QTest::newRow("line pattern replace")
            << DeterministicRule{LinePatternMatcher{phrases}, ReplaceAction{QString()}, {}}
            << QStringLiteral("Replace “any word: any vital signanything” with “”");
        QTest::newRow("heading deleteLine")
            << DeterministicRule{plan, DeleteLineAction{}, {}} << QStringLiteral("Remove the “Plan” heading");
        // With a heading matcher, deleting the span covers the section, while deleting the line in
        // the row above covers the heading alone.
        QTest::newRow("heading deleteSpan")
            << DeterministicRule{plan, DeleteSpanAction{}, {}} << QStringLiteral("Remove the “Plan” section");
        // The matcher plays no part in this summary: "Plan" is not mentioned.
        QTest::newRow("collapse") << DeterministicRule{plan, CollapseBlankLinesAction{}, {}}
                                  << QStringLiteral("Collapse repeated blank lines");
    }

    void summaries() {
        QFETCH(DeterministicRule, rule);
        QFETCH(QString, summary);
        QCOMPARE(rule.summary(), summary);
    }

    // Code that compares or hashes rules must keep "not chosen" apart from "chosen as false".
    void caseSensitivityAbsentIsNotFalse() {
        const DeterministicRule absent{LiteralMatcher{QStringLiteral("mg")}, DeleteSpanAction{}, std::nullopt};
        DeterministicRule unset = absent;
        unset.caseSensitive = false;
        QVERIFY(absent != unset);
        QVERIFY(absent == DeterministicRule(absent));
        // Unequal values may share a hash in general; this asks that the case choice goes into it.
        QVERIFY(qHash(absent) != qHash(unset));
        // The rule's own text is compared with case, whatever its case sensitivity says about
        // matching.
        DeterministicRule otherText = absent;
        otherText.matcher = LiteralMatcher{QStringLiteral("MG")};
        QVERIFY(absent != otherText);
    }

    // A valid edit needs a name that is not blank and whatever its tier calls for: a directive, a
    // rule, or both.
    void validity_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("tier");
        QTest::addColumn<std::optional<QString>>("directive");
        QTest::addColumn<bool>("hasRule");
        QTest::addColumn<bool>("valid");
        const std::optional<QString> text = QStringLiteral("Say BP in full.");
        const std::optional<QString> none;
        QTest::newRow("blank name") << QStringLiteral("   ") << int(SmartEditTier::both) << text << true << false;
        // White space alone does not count as a directive, so the edit is as incomplete as one
        // without it.
        QTest::newRow("both, blank directive") << QStringLiteral("n") << int(SmartEditTier::both)
                                               << std::optional<QString>(QStringLiteral(" \n")) << true << false;
        QTest::newRow("both, no rule") << QStringLiteral("n") << int(SmartEditTier::both) << text << false << false;
        QTest::newRow("both, complete") << QStringLiteral("n") << int(SmartEditTier::both) << text << true << true;
        QTest::newRow("directive, no rule")
            << QStringLiteral("n") << int(SmartEditTier::directive) << text << false << true;
        // The rule is present, but this tier needs a directive and a rule cannot stand in for one.
        QTest::newRow("directive, none") << QStringLiteral("n") << int(SmartEditTier::directive) << none << true
                                         << false;
        // The reverse case: directive text does not make up for a missing rule.
        QTest::newRow("deterministic, directive but no rule")
            << QStringLiteral("n") << int(SmartEditTier::deterministic) << text << false << false;
        QTest::newRow("deterministic, rule")
            << QStringLiteral("n") << int(SmartEditTier::deterministic) << none << true << true;
    }

    void validity() {
        QFETCH(QString, name);
        QFETCH(int, tier);
        QFETCH(std::optional<QString>, directive);
        QFETCH(bool, hasRule);
        QFETCH(bool, valid);
        SmartEdit edit = sampleEdit();
        edit.name = name;
        edit.tier = SmartEditTier(tier);
        edit.directiveText = directive;
        // The sample already has a rule, so a row without one has to take it away; the other rows
        // keep it.
        if (!hasRule)
            edit.rule.reset();
        QCOMPARE(edit.isValid(), valid);
    }

    // The directive is active only if the edit is enabled, its tier includes a directive, and text
    // is left after trimming.
    void activeDirective_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("tier");
        QTest::addColumn<std::optional<QString>>("directive");
        QTest::addColumn<std::optional<QString>>("active");
        const std::optional<QString> text = QStringLiteral("  Say BP in full.\n");
        // The expected text has lost its outer spaces and line break, so callers get it trimmed
        // while the edit keeps what was typed.
        const std::optional<QString> inner = QStringLiteral("Say BP in full.");
        const std::optional<QString> none;
        QTest::newRow("both") << true << int(SmartEditTier::both) << text << inner;
        QTest::newRow("directive") << true << int(SmartEditTier::directive) << text << inner;
        QTest::newRow("disabled") << false << int(SmartEditTier::both) << text << none;
        // The text is there, but this tier works by rule alone, so it is not offered.
        QTest::newRow("deterministic") << true << int(SmartEditTier::deterministic) << text << none;
        // Trimming leaves nothing, which gives an absent value and not an empty string.
        QTest::newRow("white space only")
            << true << int(SmartEditTier::directive) << std::optional<QString>(QStringLiteral(" \t\n ")) << none;
        QTest::newRow("absent") << true << int(SmartEditTier::directive) << none << none;
    }

    void activeDirective() {
        QFETCH(bool, enabled);
        QFETCH(int, tier);
        QFETCH(std::optional<QString>, directive);
        QFETCH(std::optional<QString>, active);
        SmartEdit edit = sampleEdit();
        edit.isEnabled = enabled;
        edit.tier = SmartEditTier(tier);
        edit.directiveText = directive;
        QCOMPARE(edit.activeDirective(), active);
    }

    void rawTextsMatchExactly() {
        QCOMPARE(smartEditTierFromRawValue(QStringLiteral("both")), SmartEditTier::both);
        QCOMPARE(smartEditTierFromRawValue(QStringLiteral("Both")), std::nullopt);
        // The raw text is "<rest-of-line>" with hyphens; the enumerator's own spelling on the next
        // line is not accepted.
        QCOMPARE(smartEditPlaceholderFromRawValue(QStringLiteral("<rest-of-line>")), SmartEditPlaceholder::restOfLine);
        QCOMPARE(smartEditPlaceholderFromRawValue(QStringLiteral("<restOfLine>")), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestSmartEditRecords)
#include "TestSmartEditRecords.moc"
