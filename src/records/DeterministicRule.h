// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace vantrel {

/// One slot of a line pattern; the raw texts are what the stored form and the editor use.
enum class SmartEditPlaceholder { word, vital, number, restOfLine };

inline constexpr SmartEditPlaceholder allSmartEditPlaceholders[] = {
    SmartEditPlaceholder::word, SmartEditPlaceholder::vital, SmartEditPlaceholder::number,
    SmartEditPlaceholder::restOfLine};

/// "<word>", "<vital>", "<number>" or "<rest-of-line>".
QString rawValue(SmartEditPlaceholder placeholder);
/// Exact match of a raw text, letter case included; nothing for any other text.
std::optional<SmartEditPlaceholder> smartEditPlaceholderFromRawValue(const QString& raw);
/// "any word", "any vital sign", "any number", "anything".
QString phrase(SmartEditPlaceholder placeholder);

namespace smartedit {

struct LiteralToken {
    QString text;
    bool operator==(const LiteralToken&) const = default;
};

struct LiteralMatcher {
    QString text;
    bool operator==(const LiteralMatcher&) const = default;
};
using PatternToken = std::variant<LiteralToken, SmartEditPlaceholder>;
struct LinePatternMatcher {
    QList<PatternToken> tokens;
    bool operator==(const LinePatternMatcher&) const = default;
};
struct SectionHeadingMatcher {
    QString name;
    bool operator==(const SectionHeadingMatcher&) const = default;
};

struct ReplaceAction {
    QString with;
    bool operator==(const ReplaceAction&) const = default;
};
struct DeleteLineAction {
    bool operator==(const DeleteLineAction&) const = default;
};
struct DeleteSpanAction {
    bool operator==(const DeleteSpanAction&) const = default;
};
struct CollapseBlankLinesAction {
    bool operator==(const CollapseBlankLinesAction&) const = default;
};

} // namespace smartedit

using SmartEditPatternToken = smartedit::PatternToken;
using SmartEditMatcher =
    std::variant<smartedit::LiteralMatcher, smartedit::LinePatternMatcher, smartedit::SectionHeadingMatcher>;
using SmartEditAction = std::variant<smartedit::ReplaceAction, smartedit::DeleteLineAction, smartedit::DeleteSpanAction,
                                     smartedit::CollapseBlankLinesAction>;

/// A rewrite rule of a smart edit: what it looks for in a note and what it does there.
struct DeterministicRule {
    SmartEditMatcher matcher;
    SmartEditAction action;
    std::optional<bool> caseSensitive; ///< absent and false match alike but are different values

    bool operator==(const DeterministicRule&) const = default;

    /// The one-line description shown in receipts, the settings rows and the editor; quotes the matched text.
    QString summary() const;
};

size_t qHash(const DeterministicRule& rule, size_t seed = 0);

} // namespace vantrel
