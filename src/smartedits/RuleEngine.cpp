// SPDX-License-Identifier: GPL-3.0-or-later
#include "smartedits/RuleEngine.h"

#include "core/Overloaded.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdint>

namespace vantrel::RuleEngine {

namespace {

const QString spacesOrTabs = QStringLiteral("[ \\t]+");
const QString lineEnd = QStringLiteral("(?:\\n|$)");

QString placeholderPattern(SmartEditPlaceholder placeholder) {
    switch (placeholder) {
    case SmartEditPlaceholder::word:
        return QStringLiteral("[\\p{L}\\p{N}][\\p{L}\\p{N}'’\\-]*");
    case SmartEditPlaceholder::vital:
        return vitalPattern();
    case SmartEditPlaceholder::number:
        return QStringLiteral("\\d+(?:[.,]\\d+)?");
    case SmartEditPlaceholder::restOfLine:
        return QStringLiteral("[^\\n]*");
    }
    Q_UNREACHABLE();
    return {};
}

QString headingBody(const QString& flexibleName) {
    return QStringLiteral("[ \\t]*(?:#{1,6}[ \\t]*)?\\*{0,2}") + flexibleName +
           QStringLiteral("\\*{0,2}[ \\t]*:?[ \\t]*");
}

// A markdown heading, a bold label, or a short label ending in a colon: where a removed section stops.
const QString nextHeading =
    QStringLiteral("[ \\t]*(?:#{1,6}[ \\t]*\\S|\\*\\*[^\\n]+\\*\\*[ \\t]*:?[ \\t]*$|[^\\n:]{1,60}:[ \\t]*$)");

std::optional<QString> literalPattern(const QString& text, const SmartEditAction& action) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString flexible = flexibleWhitespacePattern(trimmed);
    if (std::holds_alternative<smartedit::DeleteLineAction>(action))
        return QStringLiteral("^[^\\n]*") + flexible + QStringLiteral("[^\\n]*") + lineEnd;
    return flexible;
}

std::optional<QString> headingPattern(const QString& name, const SmartEditAction& action) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString line = QStringLiteral("^") + headingBody(flexibleWhitespacePattern(trimmed));
    if (std::holds_alternative<smartedit::DeleteLineAction>(action))
        return line + lineEnd;
    if (std::holds_alternative<smartedit::DeleteSpanAction>(action))
        return line + lineEnd + QStringLiteral("(?:(?!") + nextHeading + QStringLiteral(")[^\\n]*") + lineEnd +
               QStringLiteral(")*");
    return line + QStringLiteral("$");
}

std::optional<QString> linePattern(const QList<SmartEditPatternToken>& tokens, const SmartEditAction& action) {
    if (tokens.isEmpty())
        return std::nullopt;
    QString pieces;
    for (const SmartEditPatternToken& token : tokens)
        pieces += std::visit(
            Overloaded{
                [](const smartedit::LiteralToken& literal) { return flexibleWhitespacePattern(literal.text); },
                [](SmartEditPlaceholder placeholder) { return placeholderPattern(placeholder); },
            },
            token);
    const QString line = QStringLiteral("^[ \\t]*") + pieces + QStringLiteral("[ \\t]*");
    if (std::holds_alternative<smartedit::ReplaceAction>(action))
        return line + QStringLiteral("$");
    return line + lineEnd;
}

constexpr qsizetype surrogateBlock = 64;

/// A fixed length and no early exit let the compiler test the whole block a few vectors at a time.
bool blockHasSurrogate(const char16_t* units) {
    std::uint16_t found = 0;
    for (qsizetype i = 0; i < surrogateBlock; ++i)
        found |= std::uint16_t((units[i] & 0xF800u) == 0xD800u);
    return found != 0;
}

/// Whether every surrogate in `text` is half of a pair: the matcher must not be given anything else, and with
/// it a rule matches nothing. The matcher's own check walked the note unit by unit on every rule and took as
/// long as the matching; most notes hold no surrogate at all, which a sweep over whole blocks finds out far
/// sooner, and only a note that has one is checked pair by pair.
bool isWellFormedUtf16(QStringView text) {
    const char16_t* units = text.utf16();
    qsizetype start = 0;
    for (; start + surrogateBlock <= text.size(); start += surrogateBlock)
        if (blockHasSurrogate(units + start))
            return text.isValidUtf16();
    for (qsizetype i = start; i < text.size(); ++i)
        if (QChar::isSurrogate(units[i]))
            return text.isValidUtf16();
    return true;
}

/// Puts `replacement` literally over every non-empty match, in one pass over the text: replacing in place,
/// match by match, moved the rest of the text each time. The result is sized exactly before it is written: one
/// that grew as it was written took fresh memory again and again, which on a long note cost more than the text.
/// The text's encoding is checked here, so the matcher is told to skip its own check.
Application replaceMatches(const QString& text, const QRegularExpression& pattern, const QString& replacement) {
    struct Span {
        qsizetype start;
        qsizetype end;
    };
    if (!isWellFormedUtf16(text))
        return Application{text, {}};
    QList<Span> spans;
    qsizetype length = text.size();
    for (QRegularExpressionMatchIterator it = pattern.globalMatch(
             text, 0, QRegularExpression::NormalMatch, QRegularExpression::DontCheckSubjectStringMatchOption);
         it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedLength() == 0)
            continue;
        spans.append({match.capturedStart(), match.capturedEnd()});
        length += replacement.size() - match.capturedLength();
    }
    if (spans.isEmpty())
        return Application{text, {}};
    Application result;
    result.text.reserve(length);
    result.changes.reserve(spans.size());
    qsizetype copied = 0;
    for (const Span& span : std::as_const(spans)) {
        result.text += QStringView(text).mid(copied, span.start - copied);
        result.text += replacement;
        copied = span.end;
        result.changes.append({text.mid(span.start, span.end - span.start), replacement, std::nullopt});
    }
    result.text += QStringView(text).mid(copied);
    return result;
}

} // namespace

QString escapeRegexMetacharacters(const QString& text) {
    static const QString metacharacters = QStringLiteral("\\^$.|?*+()[]{}/");
    QString escaped;
    escaped.reserve(text.size() * 2);
    for (QChar character : text) {
        if (metacharacters.contains(character))
            escaped += QLatin1Char('\\');
        escaped += character;
    }
    return escaped;
}

QString flexibleWhitespacePattern(const QString& text) {
    QStringList pieces;
    QString piece;
    for (QChar character : text) {
        if (character.isSpace()) {
            if (!piece.isEmpty())
                pieces.append(escapeRegexMetacharacters(std::exchange(piece, {})));
        } else {
            piece += character;
        }
    }
    if (!piece.isEmpty())
        pieces.append(escapeRegexMetacharacters(piece));
    if (pieces.isEmpty())
        return spacesOrTabs;
    QString pattern = pieces.join(spacesOrTabs);
    if (text.front().isSpace())
        pattern.prepend(spacesOrTabs);
    if (text.back().isSpace())
        pattern.append(spacesOrTabs);
    return pattern;
}

const QStringList& vitalSignLabels() {
    static const QStringList labels{QStringLiteral("oxygen saturation"),
                                    QStringLiteral("oxygen saturations"),
                                    QStringLiteral("respiratory rate"),
                                    QStringLiteral("blood pressure"),
                                    QStringLiteral("heart rate"),
                                    QStringLiteral("temperature"),
                                    QStringLiteral("pulse rate"),
                                    QStringLiteral("capillary refill"),
                                    QStringLiteral("SpO2"),
                                    QStringLiteral("SaO2"),
                                    QStringLiteral("O2 sats"),
                                    QStringLiteral("sats"),
                                    QStringLiteral("BP"),
                                    QStringLiteral("HR"),
                                    QStringLiteral("RR"),
                                    QStringLiteral("GCS"),
                                    QStringLiteral("BMI"),
                                    QStringLiteral("pulse"),
                                    QStringLiteral("temp"),
                                    QStringLiteral("weight"),
                                    QStringLiteral("height"),
                                    QStringLiteral("afebrile")};
    return labels;
}

QString vitalPattern() {
    static const QString pattern = [] {
        QStringList labels = vitalSignLabels();
        std::stable_sort(labels.begin(), labels.end(),
                         [](const QString& a, const QString& b) { return a.size() > b.size(); });
        QStringList alternatives;
        for (const QString& label : labels)
            alternatives.append(flexibleWhitespacePattern(label));
        return QStringLiteral("(?:") + alternatives.join(QLatin1Char('|')) + QStringLiteral(")");
    }();
    return pattern;
}

std::optional<QString> rulePattern(const SmartEditMatcher& matcher, const SmartEditAction& action) {
    if (std::holds_alternative<smartedit::CollapseBlankLinesAction>(action))
        return std::nullopt;
    return std::visit(
        Overloaded{
            [&](const smartedit::LiteralMatcher& literal) { return literalPattern(literal.text, action); },
            [&](const smartedit::SectionHeadingMatcher& heading) { return headingPattern(heading.name, action); },
            [&](const smartedit::LinePatternMatcher& pattern) { return linePattern(pattern.tokens, action); },
        },
        matcher);
}

Application collapseRepeatedBlankLines(const QString& text) {
    static const QRegularExpression blankRun(QStringLiteral("\\n[ \\t]*\\n(?:[ \\t]*\\n)+"));
    const Application collapsed = replaceMatches(text, blankRun, QStringLiteral("\n\n"));
    if (collapsed.text == text)
        return {text, {}};
    return {collapsed.text, {{QString(), QString(), QStringLiteral("Collapsed blank lines")}}};
}

Application applyRule(const DeterministicRule& rule, const QString& text) { return CompiledRule(rule).apply(text); }

CompiledRule::CompiledRule(DeterministicRule rule) : m_rule(std::move(rule)) {
    if (std::holds_alternative<smartedit::CollapseBlankLinesAction>(m_rule.action))
        return;
    const std::optional<QString> source = rulePattern(m_rule.matcher, m_rule.action);
    if (!source)
        return;
    QRegularExpression::PatternOptions options =
        QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption;
    if (!m_rule.caseSensitive.value_or(false))
        options |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression pattern(*source, options);
    if (!pattern.isValid())
        return;
    pattern.optimize(); // compiles now, so running the rule later only matches
    m_pattern = std::move(pattern);
}

Application CompiledRule::apply(const QString& text) const {
    if (text.isEmpty())
        return {text, {}};
    if (std::holds_alternative<smartedit::CollapseBlankLinesAction>(m_rule.action))
        return collapseRepeatedBlankLines(text);
    if (!m_pattern)
        return {text, {}};
    const auto* replace = std::get_if<smartedit::ReplaceAction>(&m_rule.action);
    Application result = replaceMatches(text, *m_pattern, replace ? replace->with : QString());
    // Read in place: trimming a note that ends in a line break would copy all of it.
    if (std::all_of(result.text.cbegin(), result.text.cend(), [](QChar c) { return c.isSpace(); }))
        return {text, {}};
    return result;
}

} // namespace vantrel::RuleEngine
