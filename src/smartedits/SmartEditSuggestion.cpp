// SPDX-License-Identifier: GPL-3.0-or-later
#include "smartedits/SmartEditSuggestion.h"

#include "core/Graphemes.h"
#include "records/OnDevice.h"
#include "smartedits/RuleEngine.h"

#include <QRegularExpression>

#include <algorithm>

namespace vantrel::SmartEditSuggestion {

namespace {

using namespace smartedit;

// Turns a passage selected in a note into a Draft with candidate rules, a directive and a
// suggested tier. makeDraft() leads the way: it trims the passage, maps it onto the raw note with
// resolveSelection() and passes the result to makeRuleOptions(). That function picks the option
// builders by the number of lines, whether the first is a heading, its length and whether it fills
// a whole line of the note. When no rule fits, the tier falls back to the directive. Nothing here
// keeps state between calls, apart from constants and tables built once.
const QString leftQuote = QStringLiteral("\u201c");
const QString rightQuote = QStringLiteral("\u201d");
// These limits count graphemes and are inclusive: a line of exactly 200 still gets rules.
constexpr qint64 longestRuleLine = 200;
constexpr qint64 longestHeading = 60;
constexpr qint64 longestLabelHeading = 40;

// The tab is named separately because Unicode classes it as a control character, not as a space
// separator. No-break spaces do count.
bool isHorizontalSpace(QChar character) { return character == u'\t' || character.category() == QChar::Separator_Space; }

/// Trims spaces and tabs only: the lines compared here never hold a line break, but may end in a "\r".
QString trimmedSpaces(const QString& text) {
    // Text made only of spaces brings both ends together and gives an empty string.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isHorizontalSpace(text.at(start)))
        ++start;
    while (end > start && isHorizontalSpace(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QString quoted(const QString& text) { return leftQuote + text + rightQuote; }

// With this option \d and \s also match digits and spaces outside ASCII.
QRegularExpression unicodePattern(const QString& pattern) {
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
}

// The second argument is a set of characters, not a suffix: trimming "*:" from "**Plan:**" leaves
// "Plan", whatever order the marks come in.
QString trimmedOf(QString text, const QString& characters) {
    while (!text.isEmpty() && characters.contains(text.front()))
        text.remove(0, 1);
    while (!text.isEmpty() && characters.contains(text.back()))
        text.chop(1);
    return text;
}

DeterministicRule ruleOf(SmartEditMatcher matcher, SmartEditAction action) {
    return {std::move(matcher), std::move(action), std::nullopt};
}

// The flag changes only the label; the rule is the same either way and removes every line
// containing the text.
RuleOption lineOption(const QString& line, bool isWhole) {
    return {isWhole ? QStringLiteral("Exactly this line") : QStringLiteral("The whole line it sits on"),
            QStringLiteral("Removes any line containing ") + quoted(cut(60, line)) + QStringLiteral("."),
            ruleOf(LiteralMatcher{line}, DeleteLineAction{}),
            QStringLiteral("Remove ") + quoted(cut(40, line)),
            false,
            std::nullopt};
}

// The replace action is still empty here, as the new wording is not known yet. The matcher is
// therefore given a second time on its own, to be joined with that wording later.
RuleOption rewriteOption(const QString& line) {
    return {QStringLiteral("Rewrite this text"),
            QStringLiteral("Replaces ") + quoted(cut(48, line)) + QStringLiteral(" wherever it appears."),
            ruleOf(LiteralMatcher{line}, ReplaceAction{}),
            QStringLiteral("Rewrite ") + quoted(cut(32, line)),
            true,
            LiteralMatcher{line}};
}

RuleOption removeTextOption(const QString& line) {
    return {QStringLiteral("Remove just this text"),
            QStringLiteral("Deletes ") + quoted(cut(48, line)) + QStringLiteral(", leaving the rest of the line."),
            ruleOf(LiteralMatcher{line}, DeleteSpanAction{}),
            QStringLiteral("Remove ") + quoted(cut(32, line)),
            false,
            std::nullopt};
}

// The heading goes in uncut, since headingTitle() accepts only short lines.
RuleOption headingOption(const QString& heading) {
    return {QStringLiteral("The ") + quoted(heading) + QStringLiteral(" heading"),
            QStringLiteral("Removes the heading line, leaving its content in place."),
            ruleOf(SectionHeadingMatcher{heading}, DeleteLineAction{}),
            QStringLiteral("Remove the ") + heading + QStringLiteral(" heading"),
            false,
            std::nullopt};
}

// Uses the same matcher as headingOption(); only the action differs, and it decides whether the
// content under the heading goes too.
RuleOption sectionOption(const QString& heading) {
    return {QStringLiteral("The whole ") + quoted(heading) + QStringLiteral(" section"),
            QStringLiteral("Removes the heading and everything under it, up to the next heading."),
            ruleOf(SectionHeadingMatcher{heading}, DeleteSpanAction{}),
            QStringLiteral("Remove the ") + heading + QStringLiteral(" section"),
            false,
            std::nullopt};
}

// Sorted so that a label which begins with another, shorter label is tried first; otherwise
// vitalLabel() would stop at the shorter one.
const QStringList& labelsLongestFirst() {
    static const QStringList labels = [] {
        QStringList sorted = RuleEngine::vitalSignLabels();
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const QString& a, const QString& b) { return graphemes::count(a) > graphemes::count(b); });
        return sorted;
    }();
    return labels;
}

} // namespace

QString cut(qint64 limit, const QString& text) {
    const QString trimmed = text.trimmed();
    if (graphemes::count(trimmed) <= limit)
        return trimmed;
    // The ellipsis comes on top of the limit, so a shortened text is one character longer than it.
    // Cutting by grapheme keeps combined characters and emoji whole.
    return graphemes::prefix(trimmed, limit) + QStringLiteral("…");
}

QString normalizedLine(const QString& line) {
    // Without the multi-line option "^" is the start of the whole text: only a leading mark goes.
    static const QRegularExpression marks[] = {
        unicodePattern(QStringLiteral("^\\s*#{1,6}\\s*")),
        unicodePattern(QStringLiteral("^\\s*[-*+]\\s+")),
        unicodePattern(QStringLiteral("^\\s*\\d+\\.\\s+")),
        unicodePattern(QStringLiteral("\\*\\*|__|\\*|`|_")),
    };
    QString text = line;
    // The order matters, as each pattern sees what the last one left. "- 1. Rest" loses the bullet
    // and then the number, giving "Rest", while "1. - Rest" keeps its dash because the bullet
    // pattern has already run.
    for (const QRegularExpression& mark : marks)
        text.remove(mark);
    return trimmedSpaces(text);
}

QString resolveSelection(const QString& selection, const QString& noteText) {
    const QString passage = selection.trimmed();
    // A passage over several lines is returned as it stands; the matching below works on one line
    // at a time.
    if (passage.isEmpty() || noteText.isEmpty() || passage.contains(u'\n'))
        return passage;
    const QStringList lines = noteText.split(u'\n');
    // A whole line first: the passage may also occur literally elsewhere, but the line is what was meant.
    for (const QString& line : lines) {
        const QString trimmed = trimmedSpaces(line);
        // Returns the raw line, marks included: "Rest well" selected from "- Rest well" becomes "-
        // Rest well", so that rules match the note's real text.
        if (!trimmed.isEmpty() && normalizedLine(trimmed) == passage)
            return trimmed;
    }
    if (noteText.contains(passage))
        return passage;
    // Reached when markup interrupts the passage. "take two tablets" is not literally in "Please
    // take **two** tablets daily", so that whole line is returned instead.
    for (const QString& line : lines)
        if (normalizedLine(line).contains(passage))
            return trimmedSpaces(line);
    return passage;
}

std::optional<QString> headingTitle(const QString& line) {
    const QString text = trimmedSpaces(line);
    if (text.isEmpty() || graphemes::count(text) > longestHeading)
        return std::nullopt;
    QString title;
    if (text.startsWith(u'#')) {
        QString rest = text;
        // Any number of marks is accepted, and no space is needed after them.
        while (rest.startsWith(u'#'))
            rest.remove(0, 1);
        // "## **Plan:**" becomes "**Plan:**" without the hashes, then "Plan".
        title = trimmedSpaces(trimmedOf(trimmedSpaces(rest), QStringLiteral("*:")));
    } else if (text.startsWith(QLatin1String("**")) && text.endsWith(QLatin1String("**"))) {
        // The size check covers "**" and "***", where the opening and closing stars are the same
        // characters and there is nothing between them.
        title = trimmedOf(text.size() < 4 ? QString() : text.mid(2, text.size() - 4), QStringLiteral(": "));
    } else if (text.endsWith(u':')) {
        const QString label = text.chopped(1);
        // A second colon suggests running text rather than a label, so "Time: 10:" is no heading.
        if (label.contains(u':'))
            return std::nullopt;
        title = trimmedSpaces(label);
        if (graphemes::count(title) > longestLabelHeading)
            return std::nullopt;
    }
    // Catches both lines of no heading form and lines made of marks alone, such as "###" or ":".
    if (title.isEmpty())
        return std::nullopt;
    return title;
}

bool isWholeLine(const QString& text, const QString& noteText) {
    if (noteText.isEmpty())
        return true;
    const QString passage = text.trimmed();
    if (passage.isEmpty())
        return false;
    const QStringList lines = noteText.split(u'\n');
    // Compares with the raw line, so markup counts: "Rest" is not the whole of "- Rest".
    // makeRuleOptions() therefore expects a selection that resolveSelection() has already mapped.
    return std::any_of(lines.cbegin(), lines.cend(),
                       [&](const QString& line) { return trimmedSpaces(line) == passage; });
}

std::optional<QString> vitalLabel(const QString& line) {
    const QString text = trimmedSpaces(line);
    for (const QString& label : labelsLongestFirst()) {
        // Something must follow the label; this also keeps the character read below within the
        // text.
        if (text.size() <= label.size() || !text.startsWith(label, Qt::CaseInsensitive))
            continue;
        // The label must end at a word boundary, so "Temperature 37.8" is not taken for "Temp".
        // The result is cut from the line and keeps its letter case.
        if (!text.at(label.size()).isLetterOrNumber())
            return text.left(label.size());
    }
    return std::nullopt;
}

QList<RuleOption> patternOptions(const QString& line) {
    QList<RuleOption> options;
    if (const std::optional<QString> label = vitalLabel(line)) {
        // The label was measured on the trimmed line, so the line must come in without leading
        // spaces, as makeRuleOptions() passes it.
        const QString rest = line.mid(label->size());
        if (!rest.trimmed().isEmpty())
            options.append(
                {QStringLiteral("Any vital sign line like this"),
                 QStringLiteral("Removes any line reading “<vital>") + cut(40, rest) + QStringLiteral("”."),
                 ruleOf(LinePatternMatcher{{SmartEditPlaceholder::vital, LiteralToken{rest}}}, DeleteLineAction{}),
                 QStringLiteral("Remove undocumented vitals"), false, std::nullopt});
    }
    // A decimal point or comma belongs to the number only when digits follow: "37.8" is one
    // number, and "10." is 10 with the full stop left over.
    static const QRegularExpression number = unicodePattern(QStringLiteral("\\d+(?:[.,]\\d+)?"));
    QRegularExpressionMatchIterator numbers = number.globalMatch(line);
    if (!numbers.hasNext())
        return options;
    const QRegularExpressionMatch only = numbers.next();
    // Two or more numbers give no option, because it would be unclear which may vary; "120/80"
    // already counts as two.
    if (numbers.hasNext())
        return options;
    // "Pain score 4 today" splits into "Pain score ", the number and " today". An empty side adds
    // no token.
    const QString before = line.left(only.capturedStart());
    const QString after = line.mid(only.capturedEnd());
    QList<SmartEditPatternToken> tokens;
    if (!before.isEmpty())
        tokens.append(LiteralToken{before});
    tokens.append(SmartEditPlaceholder::number);
    if (!after.isEmpty())
        tokens.append(LiteralToken{after});
    options.append(
        {QStringLiteral("Any number in this line"),
         QStringLiteral("Removes any line reading “") + cut(24, before) + QStringLiteral("<number>") + cut(24, after) +
             QStringLiteral("”."),
         ruleOf(LinePatternMatcher{tokens}, DeleteLineAction{}),
         QStringLiteral("Remove ") + quoted(cut(32, before.isEmpty() ? after : before)) + QStringLiteral(" lines"),
         false, std::nullopt});
    return options;
}

bool isClinicianWording(const QString& selection, const QString& producedText) {
    // Returns at the first non-blank line, whatever follows it. The test is for containment, so
    // part of a produced line still counts as produced.
    for (const QString& line : selection.split(u'\n'))
        if (const QString trimmed = trimmedSpaces(line); !trimmed.isEmpty())
            return !producedText.contains(trimmed);
    return false;
}

QList<RuleOption> makeRuleOptions(const QString& selection, const QString& noteText) {
    QStringList lines;
    for (const QString& line : selection.split(u'\n'))
        if (const QString trimmed = trimmedSpaces(line); !trimmed.isEmpty())
            lines.append(trimmed);
    if (lines.isEmpty())
        return {};
    const QString& first = lines.first();
    const std::optional<QString> heading = headingTitle(first);
    // Several lines can become a rule only as a section under a heading. Otherwise the list stays
    // empty and makeDraft() suggests a directive.
    if (lines.size() > 1)
        return heading ? QList<RuleOption>{sectionOption(*heading)} : QList<RuleOption>{};
    if (heading)
        return {headingOption(*heading)};
    if (graphemes::count(first) > longestRuleLine)
        return {};
    // For a part of a line, rewriting or removing just that part is offered before losing the
    // whole line.
    if (!isWholeLine(first, noteText))
        return {rewriteOption(first), removeTextOption(first), lineOption(first, false)};
    QList<RuleOption> options{lineOption(first, true)};
    // Pattern rules describe a complete line, so they are offered only in this branch. That gives
    // three to five options in all.
    options.append(patternOptions(first));
    options.append(rewriteOption(first));
    options.append(removeTextOption(first));
    return options;
}

QString makeDirective(const QString& selection) {
    QString text = selection;
    // Puts the passage on one line: "a", an empty line and "b" become "a b".
    text.replace(u'\n', u' ');
    text.replace(QStringLiteral("  "), QStringLiteral(" ")); // one pass: a run of n spaces keeps n/2, rounded up
    return QStringLiteral("Do not include anything like this in the note: “") + cut(160, text) + rightQuote;
}

std::optional<PromptPreset> promptInUse(const QList<PromptPreset>& sessionPrompts, const QString& selectedPromptKey,
                                        const QList<PromptPreset>& library) {
    // A key found in no session prompt is not looked up in the library, where only the default
    // mark and then the order count.
    for (const PromptPreset& prompt : sessionPrompts)
        if (prompt.id == selectedPromptKey)
            return prompt;
    for (const PromptPreset& prompt : library)
        if (prompt.isDefault)
            return prompt;
    if (!library.isEmpty())
        return library.first();
    return std::nullopt;
}

std::optional<Draft> makeDraft(const QString& capturedText, const QString& noteText, std::optional<QUuid> versionId,
                               const std::optional<PromptPreset>& prompt, EnhanceProviderID sessionBackend) {
    const QString passage = capturedText.trimmed();
    if (passage.isEmpty())
        return std::nullopt;
    Draft draft;
    EnhanceProviderID backend = sessionBackend;
    // Without a prompt the draft keeps its built-in id and title. A prompt with an empty title
    // sets the id but leaves the title "this prompt".
    if (prompt) {
        draft.promptId = prompt->id;
        if (!prompt->title.isEmpty())
            draft.promptTitle = prompt->title;
        // A provider name that is not recognised falls back to the session's back end.
        if (prompt->providerId)
            backend = enhanceProviderFromRawValue(*prompt->providerId).value_or(sessionBackend);
    }
    draft.isLocalBackend = isOnDevice(backend);
    // Must come before the options and the directive, since both quote the resolved text and not
    // the captured one.
    draft.selection = resolveSelection(passage, noteText);
    draft.ruleOptions = makeRuleOptions(draft.selection, noteText);
    draft.suggestedTier = draft.ruleOptions.isEmpty() ? SmartEditTier::directive : SmartEditTier::deterministic;
    draft.suggestedDirective = makeDirective(draft.selection);
    draft.noteText = noteText;
    draft.versionId = versionId;
    return draft;
}

} // namespace vantrel::SmartEditSuggestion
