// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/SmartEditCoding.h"

#include "core/Json.h"
#include "core/Overloaded.h"

#include <QRegularExpression>

namespace vantrel::smartedit {

namespace {

// Turns smart edits into JSON and back, with each encoder paired to a decoder that looks up the
// same keys. A smart edit is written from the outside in: scope, stats, examples and rule, and the
// rule in turn through its matcher, action and pattern tokens; decoding takes the same path. Keys
// and tags are compared as exact text, so both halves of a pair must change together. Outside the
// scope, an unknown tag or tier ends in corrupt(), whose exception leaves decodeSmartEdit before
// any partly filled edit is returned.
const QString typeKey = QStringLiteral("type");

// Builds messages such as "token.class: Unknown placeholder class x". Being noreturn, it lets the
// decoders end in a call to it without a return value.
[[noreturn]] void corrupt(const QString& context, const QString& key, const QString& description) {
    throw json::DecodeError((context + QLatin1Char('.') + key + QStringLiteral(": ") + description).toStdString());
}

// The date must be valid: an invalid one becomes an empty text, which readDate rejects on the next
// load.
QJsonValue encodeDate(const QDateTime& date) { return isoSeconds(date); }

QDateTime readDate(const json::ObjectReader& reader, const QString& context, const QString& key) {
    const QDateTime date = fromIsoSeconds(reader.string(key));
    // Catches both failures of fromIsoSeconds: a text of the wrong shape, and one of the right
    // shape that names no real day, such as 30 February.
    if (!date.isValid())
        corrupt(context, key, QStringLiteral("expected an ISO 8601 date"));
    return date;
}

std::optional<QDateTime> readOptionalDate(const json::ObjectReader& reader, const QString& context,
                                          const QString& key) {
    // Only a missing key means no date. One that is there goes through readDate, so a malformed
    // date fails and does not pass for an absent one.
    if (!reader.has(key))
        return std::nullopt;
    return readDate(reader, context, key);
}

// The visitor has one lambda for each kind of token; a new kind needs its own here and a matching
// branch in decodeToken.
QJsonObject encode(const SmartEditPatternToken& token) {
    return std::visit(Overloaded{
                          [](const LiteralToken& literal) {
                              return json::tagged(typeKey, QStringLiteral("literal"), QStringLiteral("text"),
                                                  literal.text);
                          },
                          [](SmartEditPlaceholder placeholder) {
                              return json::tagged(typeKey, QStringLiteral("placeholder"), QStringLiteral("class"),
                                                  rawValue(placeholder));
                          },
                      },
                      token);
}

SmartEditPatternToken decodeToken(const QJsonValue& value) {
    const QString context = QStringLiteral("token");
    const json::ObjectReader reader(value, context);
    const QString type = reader.string(typeKey);
    if (type == QLatin1String("literal"))
        return LiteralToken{reader.string(QStringLiteral("text"))};
    if (type == QLatin1String("placeholder")) {
        const QString raw = reader.string(QStringLiteral("class"));
        // An unknown class fails the whole token, since leaving it out would turn the line pattern
        // into a different one.
        if (auto placeholder = smartEditPlaceholderFromRawValue(raw))
            return *placeholder;
        corrupt(context, QStringLiteral("class"), QStringLiteral("Unknown placeholder class ") + raw);
    }
    corrupt(context, typeKey, QStringLiteral("Unknown pattern token ") + type);
}

QJsonObject encode(const SmartEditMatcher& matcher) {
    return std::visit(
        Overloaded{
            [](const LiteralMatcher& literal) {
                return json::tagged(typeKey, QStringLiteral("literal"), QStringLiteral("text"), literal.text);
            },
            [](const LinePatternMatcher& pattern) {
                // Tokens stay an array because their order is part of the pattern; decodeMatcher
                // reads them back in sequence through decodeToken.
                QJsonArray tokens;
                for (const SmartEditPatternToken& token : pattern.tokens)
                    tokens.append(encode(token));
                return json::tagged(typeKey, QStringLiteral("linePattern"), QStringLiteral("tokens"), tokens);
            },
            [](const SectionHeadingMatcher& heading) {
                return json::tagged(typeKey, QStringLiteral("sectionHeading"), QStringLiteral("name"), heading.name);
            },
        },
        matcher);
}

// The tag decides which payload key is read: "text", "tokens" or "name". "literal" is also a token
// tag, but the two never mix, as tokens are decoded only from inside "tokens".
SmartEditMatcher decodeMatcher(const QJsonValue& value) {
    const QString context = QStringLiteral("matcher");
    const json::ObjectReader reader(value, context);
    const QString type = reader.string(typeKey);
    if (type == QLatin1String("literal"))
        return LiteralMatcher{reader.string(QStringLiteral("text"))};
    if (type == QLatin1String("linePattern"))
        return LinePatternMatcher{reader.list<SmartEditPatternToken>(QStringLiteral("tokens"), &decodeToken)};
    if (type == QLatin1String("sectionHeading"))
        return SectionHeadingMatcher{reader.string(QStringLiteral("name"))};
    corrupt(context, typeKey, QStringLiteral("Unknown matcher ") + type);
}

// Only a replacement carries a payload. The three other actions are their tag alone, so
// decodeAction builds them without reading another key.
QJsonObject encode(const SmartEditAction& action) {
    return std::visit(
        Overloaded{
            [](const ReplaceAction& replace) {
                return json::tagged(typeKey, QStringLiteral("replace"), QStringLiteral("with"), replace.with);
            },
            [](const DeleteLineAction&) { return json::tagged(typeKey, QStringLiteral("deleteLine")); },
            [](const DeleteSpanAction&) { return json::tagged(typeKey, QStringLiteral("deleteSpan")); },
            [](const CollapseBlankLinesAction&) { return json::tagged(typeKey, QStringLiteral("collapseBlankLines")); },
        },
        action);
}

SmartEditAction decodeAction(const QJsonValue& value) {
    const QString context = QStringLiteral("action");
    const json::ObjectReader reader(value, context);
    const QString type = reader.string(typeKey);
    if (type == QLatin1String("replace"))
        return ReplaceAction{reader.string(QStringLiteral("with"))};
    if (type == QLatin1String("deleteLine"))
        return DeleteLineAction{};
    if (type == QLatin1String("deleteSpan"))
        return DeleteSpanAction{};
    if (type == QLatin1String("collapseBlankLines"))
        return CollapseBlankLinesAction{};
    corrupt(context, typeKey, QStringLiteral("Unknown action ") + type);
}

QJsonObject encode(const SmartEditScope& scope) {
    if (scope.promptId)
        return json::tagged(QStringLiteral("kind"), QStringLiteral("prompt"), QStringLiteral("promptId"),
                            *scope.promptId);
    // No promptId key is written here, which keeps a global scope distinct from a prompt scope
    // whose id is an empty text.
    return json::tagged(QStringLiteral("kind"), QStringLiteral("global"));
}

// Lenient on purpose: only a missing or non-string "kind" fails; anything unrecognised applies everywhere.
SmartEditScope decodeScope(const QJsonValue& value) {
    const json::ObjectReader reader(value, QStringLiteral("scope"));
    if (reader.string(QStringLiteral("kind")) != QLatin1String("prompt"))
        return SmartEditScope::global();
    // Taken from the raw object because reader.string would throw on a missing or non-string id. A
    // scope of kind "prompt" with promptId 7 thus reads as global, and saving that edit again
    // writes plain "global" without the old id.
    const QJsonValue promptId = reader.raw().value(QStringLiteral("promptId"));
    return promptId.isString() ? SmartEditScope::prompt(promptId.toString()) : SmartEditScope::global();
}

QJsonObject encode(const SmartEditStats& stats) {
    QJsonObject object{{QStringLiteral("appliedCount"), stats.appliedCount},
                       {QStringLiteral("revertedCount"), stats.revertedCount}};
    // Left out, not written as null, for an edit that has not been applied yet.
    if (stats.lastAppliedAt)
        object.insert(QStringLiteral("lastAppliedAt"), encodeDate(*stats.lastAppliedAt));
    return object;
}

SmartEditStats decodeStats(const QJsonValue& value) {
    const QString context = QStringLiteral("stats");
    const json::ObjectReader reader(value, context);
    // Filled by position, in the order SmartEditStats declares its fields. The two counts share a
    // type, so swapping them would still compile.
    return {reader.integer(QStringLiteral("appliedCount")), reader.integer(QStringLiteral("revertedCount")),
            readOptionalDate(reader, context, QStringLiteral("lastAppliedAt"))};
}

QJsonObject encode(const SmartEditExample& example) {
    return {{QStringLiteral("id"), json::uuidText(example.id)},
            {QStringLiteral("before"), example.before},
            {QStringLiteral("after"), example.after},
            {QStringLiteral("capturedAt"), encodeDate(example.capturedAt)}};
}

SmartEditExample decodeExample(const QJsonValue& value) {
    const QString context = QStringLiteral("example");
    const json::ObjectReader reader(value, context);
    // Also by position: before and after are both texts, and exchanging them would go unnoticed by
    // the compiler.
    return {reader.uuid(QStringLiteral("id")), reader.string(QStringLiteral("before")),
            reader.string(QStringLiteral("after")), readDate(reader, context, QStringLiteral("capturedAt"))};
}

} // namespace

// Converts to UTC first, because the quoted Z in the format is a fixed letter and not a computed
// zone: 14:30:15.750 at UTC+2 becomes 12:30:15Z. The milliseconds are dropped, so a date that had
// any does not compare equal after a round trip.
QString isoSeconds(const QDateTime& date) { return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")); }

QDateTime fromIsoSeconds(const QString& text) {
    // Checked before parsing because Qt::ISODate accepts more than isoSeconds writes, such as a
    // bare date, fractions of a second or a numeric offset. Static, so the pattern is built once.
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    if (!form.match(text).hasMatch())
        return {};
    return QDateTime::fromString(text, Qt::ISODate).toUTC();
}

QJsonObject encode(const DeterministicRule& rule) {
    QJsonObject object{{QStringLiteral("matcher"), encode(rule.matcher)},
                       {QStringLiteral("action"), encode(rule.action)}};
    // Three states survive storage: true, false and unset. An unset value leaves the key out, and
    // decodeRule reads a missing key back as unset, not as false.
    json::putOptional(object, QStringLiteral("caseSensitive"), rule.caseSensitive);
    return object;
}

DeterministicRule decodeRule(const QJsonValue& value) {
    const json::ObjectReader reader(value, QStringLiteral("rule"));
    // Each nested decoder opens its own reader with its own context, so an error names the
    // innermost object, as in "action.type", and not the path from the edit down.
    return {decodeMatcher(reader.object(QStringLiteral("matcher")).raw()),
            decodeAction(reader.object(QStringLiteral("action")).raw()),
            reader.optionalBoolean(QStringLiteral("caseSensitive"))};
}

QJsonObject encode(const SmartEdit& edit) {
    QJsonArray examples;
    for (const SmartEditExample& example : edit.examples)
        examples.append(encode(example));
    // These keys are written for every edit, an empty examples list included, since
    // decodeSmartEdit reads them as required. The two optional fields follow separately.
    QJsonObject object{{QStringLiteral("id"), json::uuidText(edit.id)},
                       {QStringLiteral("name"), edit.name},
                       {QStringLiteral("scope"), encode(edit.scope)},
                       {QStringLiteral("tier"), rawValue(edit.tier)},
                       {QStringLiteral("examples"), examples},
                       {QStringLiteral("isEnabled"), edit.isEnabled},
                       {QStringLiteral("position"), edit.position},
                       {QStringLiteral("stats"), encode(edit.stats)},
                       {QStringLiteral("createdAt"), encodeDate(edit.createdAt)},
                       {QStringLiteral("updatedAt"), encodeDate(edit.updatedAt)}};
    json::putOptional(object, QStringLiteral("directiveText"), edit.directiveText);
    if (edit.rule)
        object.insert(QStringLiteral("rule"), encode(*edit.rule));
    return object;
}

// Checks the form only and does not ask SmartEdit::isValid: an edit of tier deterministic with no
// "rule" key still loads, with its rule unset.
SmartEdit decodeSmartEdit(const QJsonValue& value) {
    const QString context = QStringLiteral("SmartEdit");
    const json::ObjectReader reader(value, context);
    const QString tierText = reader.string(QStringLiteral("tier"));
    // The tier is resolved before anything is filled in, and the error quotes the stored text. The
    // match is exact, so a different letter case fails too.
    const std::optional<SmartEditTier> tier = smartEditTierFromRawValue(tierText);
    if (!tier)
        corrupt(context, QStringLiteral("tier"), QStringLiteral("Unknown tier ") + tierText);
    SmartEdit edit;
    edit.id = reader.uuid(QStringLiteral("id"));
    edit.name = reader.string(QStringLiteral("name"));
    edit.scope = decodeScope(reader.object(QStringLiteral("scope")).raw());
    edit.tier = *tier;
    edit.directiveText = reader.optionalString(QStringLiteral("directiveText"));
    // A missing rule leaves the field unset, whereas a rule that is there but malformed throws and
    // takes the whole edit with it.
    if (auto rule = reader.optionalObject(QStringLiteral("rule")))
        edit.rule = decodeRule(rule->raw());
    edit.examples = reader.list<SmartEditExample>(QStringLiteral("examples"), &decodeExample);
    edit.isEnabled = reader.boolean(QStringLiteral("isEnabled"));
    edit.position = reader.integer(QStringLiteral("position"));
    edit.stats = decodeStats(reader.object(QStringLiteral("stats")).raw());
    edit.createdAt = readDate(reader, context, QStringLiteral("createdAt"));
    edit.updatedAt = readDate(reader, context, QStringLiteral("updatedAt"));
    return edit;
}

// Keeps the list's order as it is; the position field is stored with each edit but does not sort
// anything here.
QJsonArray encode(const QList<SmartEdit>& edits) {
    QJsonArray array;
    for (const SmartEdit& edit : edits)
        array.append(encode(edit));
    return array;
}

QList<SmartEdit> decodeSmartEdits(const QJsonValue& value) {
    return json::readArray<SmartEdit>(value, &decodeSmartEdit);
}

} // namespace vantrel::smartedit
