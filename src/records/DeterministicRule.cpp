// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/DeterministicRule.h"

#include "core/Overloaded.h"
#include "records/SmartEditCoding.h"

#include <QJsonDocument>

namespace vantrel {

namespace {

// Puts a rewrite rule into words, converts placeholders to and from their raw texts, and hashes a
// rule through its JSON form. A description starts in summary(), which takes the matched text from
// subject(), wraps it with quoted() and builds a sentence around it from the kind of action and
// then of matcher. std::visit needs a lambda for each matcher alternative, so a new kind of
// matcher does not compile until both functions handle it.
QString quoted(const QString& text) { return QChar(0x201C) + text + QChar(0x201D); }

QString subject(const SmartEditMatcher& matcher) {
    return std::visit(Overloaded{
                          [](const smartedit::LiteralMatcher& literal) { return literal.text; },
                          [](const smartedit::SectionHeadingMatcher& heading) { return heading.name; },
                          [](const smartedit::LinePatternMatcher& pattern) {
                              // The tokens are joined with no separator, so spacing comes from the
                              // literals alone: the literal "BP " followed by the number slot
                              // gives "BP any number".
                              QString text;
                              for (const SmartEditPatternToken& token : pattern.tokens)
                                  text += std::visit(
                                      Overloaded{
                                          [](const smartedit::LiteralToken& literal) { return literal.text; },
                                          [](SmartEditPlaceholder placeholder) { return phrase(placeholder); },
                                      },
                                      token);
                              return text;
                          },
                      },
                      matcher);
}

} // namespace

QString rawValue(SmartEditPlaceholder placeholder) {
    switch (placeholder) {
    case SmartEditPlaceholder::word:
        return QStringLiteral("<word>");
    case SmartEditPlaceholder::vital:
        return QStringLiteral("<vital>");
    case SmartEditPlaceholder::number:
        return QStringLiteral("<number>");
    case SmartEditPlaceholder::restOfLine:
        return QStringLiteral("<rest-of-line>");
    }
    // The switch covers the four placeholders, and no other value may get here: passing
    // Q_UNREACHABLE is undefined behaviour in a release build. A new placeholder needs a case here
    // and in phrase(), and an entry in allSmartEditPlaceholders for the reverse lookup to find it.
    Q_UNREACHABLE();
    return {};
}

std::optional<SmartEditPlaceholder> smartEditPlaceholderFromRawValue(const QString& raw) {
    for (SmartEditPlaceholder placeholder : allSmartEditPlaceholders)
        if (rawValue(placeholder) == raw)
            return placeholder;
    return std::nullopt;
}

QString phrase(SmartEditPlaceholder placeholder) {
    switch (placeholder) {
    case SmartEditPlaceholder::word:
        return QStringLiteral("any word");
    case SmartEditPlaceholder::vital:
        return QStringLiteral("any vital sign");
    case SmartEditPlaceholder::number:
        return QStringLiteral("any number");
    case SmartEditPlaceholder::restOfLine:
        return QStringLiteral("anything");
    }
    Q_UNREACHABLE();
    return {};
}

QString DeterministicRule::summary() const {
    // This action's sentence ignores the matcher, so it is settled before subject() is asked for a
    // text.
    if (std::holds_alternative<smartedit::CollapseBlankLinesAction>(action))
        return QStringLiteral("Collapse repeated blank lines");
    const QString what = quoted(subject(matcher));
    if (const auto* replace = std::get_if<smartedit::ReplaceAction>(&action))
        return QStringLiteral("Replace ") + what + QStringLiteral(" with ") + quoted(replace->with);
    // False means a span deletion, as the collapse and replace actions have returned above. For
    // the heading "Plan", true ends the sentence in "heading" and false in "section".
    const bool wholeLine = std::holds_alternative<smartedit::DeleteLineAction>(action);
    return std::visit(
        Overloaded{
            [&](const smartedit::LiteralMatcher&) {
                return wholeLine ? QStringLiteral("Remove lines containing ") + what : QStringLiteral("Remove ") + what;
            },
            [&](const smartedit::LinePatternMatcher&) { return QStringLiteral("Remove lines reading ") + what; },
            [&](const smartedit::SectionHeadingMatcher&) {
                return QStringLiteral("Remove the ") + what +
                       (wholeLine ? QStringLiteral(" heading") : QStringLiteral(" section"));
            },
        },
        matcher);
}

size_t qHash(const DeterministicRule& rule, size_t seed) {
    // Equal rules encode to the same JSON, optional flag included, so the encoding is a faithful key.
    return ::qHash(QJsonDocument(smartedit::encode(rule)).toJson(QJsonDocument::Compact), seed);
}

} // namespace vantrel
