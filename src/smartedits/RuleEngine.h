// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/DeterministicRule.h"
#include "records/SmartEditChange.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

/**
 * Applies one smart-edit rule to a note. Pure functions with no state, callable from any thread: each call
 * builds its pattern, finds every match and writes the rewritten note in one pass. Replacement text goes in
 * literally. The engine never fails: whatever cannot be matched, would empty the note or holds a surrogate
 * without its other half leaves the text as it was with no changes.
 */
namespace vantrel::RuleEngine {

struct Application {
    QString text;
    QList<SmartEditChange> changes; ///< in text order; empty when nothing was rewritten

    bool operator==(const Application&) const = default;
};

Application applyRule(const DeterministicRule& rule, const QString& text);

/// A rule with its pattern built and compiled once, for a chain that runs it over several texts.
class CompiledRule {
public:
    explicit CompiledRule(DeterministicRule rule);

    const DeterministicRule& rule() const { return m_rule; }
    /// What applyRule gives for the same rule and text.
    Application apply(const QString& text) const;

private:
    DeterministicRule m_rule;
    std::optional<QRegularExpression> m_pattern; ///< none: nothing to match, or the pattern does not compile
};

/// The pattern for a matcher under deleteLine, deleteSpan or replace; nothing when there is nothing to match
/// or the action is the blank-line collapse, which needs no matcher.
std::optional<QString> rulePattern(const SmartEditMatcher& matcher, const SmartEditAction& action);

/// Each run of whitespace in `text` matches any run of spaces and tabs on one line.
QString flexibleWhitespacePattern(const QString& text);
QString escapeRegexMetacharacters(const QString& text);
/// The labels the vital placeholder stands for, in their stored order.
const QStringList& vitalSignLabels();
/// The alternation of the vital-sign labels, longest first, so a longer label wins over its prefix.
QString vitalPattern();

Application collapseRepeatedBlankLines(const QString& text);

} // namespace vantrel::RuleEngine
