// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/UnicodeRegex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace vantrel {

// Runs ICU regular expressions over QString text. compile() produces a pattern that copies share,
// and matches(), firstMatch() and replaceLiterally() all search through forEachMatch(), which
// makes a matcher of its own for each call, so no search state lives in the shared pattern. The
// callback's return value decides whether the search goes on. An ICU error during a search ends it
// quietly, leaving the matches found so far.
struct UnicodeRegex::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

/// A read-only ICU view of `text`, without copying it.
icu::UnicodeString view(const QString& text) {
    // `false` tells ICU not to count on a terminating null. The result borrows the QString's
    // buffer, so the string must outlive it unchanged.
    return icu::UnicodeString(false, reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
}

/// Calls `found` for each match of `pattern` in `text` until it returns false.
template <class Found>
void forEachMatch(const icu::RegexPattern& pattern, const QString& text, Found found) {
    // Kept in a local declared before the matcher, because the matcher refers to this object and
    // does not copy it.
    const icu::UnicodeString input = view(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(input, status));
    if (U_FAILURE(status) || !matcher)
        return;
    while (matcher->find(status) && U_SUCCESS(status)) {
        UnicodeRegex::Match match;
        match.start = matcher->start(status);
        match.end = matcher->end(status);
        for (int32_t group = 1; group <= matcher->groupCount(); ++group) {
            const int32_t start = matcher->start(group, status);
            // A group that took no part has start -1. It still gets an entry, so positions stay
            // aligned: `(a)|(b)` on "b" gives nothing for group 1 and [0, 1) for group 2.
            if (start < 0)
                match.groups.append(std::nullopt);
            else
                match.groups.append(std::pair<qsizetype, qsizetype>(start, matcher->end(group, status)));
        }
        // One check covers the calls above, since ICU functions do nothing once `status` holds a
        // failure; a half-filled match is not passed on.
        if (U_FAILURE(status) || !found(std::move(match)))
            return;
    }
}

} // namespace

QString UnicodeRegex::Match::group(const QString& text, int number) const {
    // Number 0, the whole match in many regex interfaces, also gives a null string here.
    if (number < 1 || number > groups.size() || !groups.at(number - 1))
        return {};
    // The offsets fit only the text that was searched, so the same text must be passed in.
    const auto [start, end] = *groups.at(number - 1);
    return text.sliced(start, end - start);
}

UnicodeRegex::UnicodeRegex(std::shared_ptr<const Compiled> pattern) : m_pattern(std::move(pattern)) {}

std::optional<UnicodeRegex> UnicodeRegex::compile(const QString& pattern, Case matching) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    const uint32_t flags = matching == Case::insensitive ? UREGEX_CASE_INSENSITIVE : 0;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(view(pattern), flags, parseError, status));
    if (U_FAILURE(status) || !compiled)
        return std::nullopt;
    return UnicodeRegex(std::make_shared<const Compiled>(Compiled{std::move(compiled)}));
}

QString UnicodeRegex::escaped(const QString& literal) {
    // A backslash before an ASCII character that is neither a letter nor a digit always stands for the
    // character itself; other characters have no meaning outside sets and stay as they are.
    QString out;
    // Room for the worst case, where every character gets a backslash.
    out.reserve(literal.size() * 2);
    for (const QChar c : literal) {
        if (c.unicode() < 0x80 && !c.isLetterOrNumber())
            out.append(QLatin1Char('\\'));
        out.append(c);
    }
    return out;
}

QList<UnicodeRegex::Match> UnicodeRegex::matches(const QString& text) const {
    QList<Match> found;
    forEachMatch(*m_pattern->pattern, text, [&found](Match match) {
        found.append(std::move(match));
        return true;
    });
    return found;
}

std::optional<UnicodeRegex::Match> UnicodeRegex::firstMatch(const QString& text) const {
    std::optional<Match> first;
    forEachMatch(*m_pattern->pattern, text, [&first](Match match) {
        first = std::move(match);
        return false;
    });
    return first;
}

QString UnicodeRegex::replaceLiterally(const QString& text, const QString& replacement, int& count) const {
    count = 0;
    QString out;
    qsizetype copied = 0;
    forEachMatch(*m_pattern->pattern, text, [&](const Match& match) {
        // Adds the untouched text since the previous match. Replacing `\d+` by "#" in "a1b22"
        // finds [1, 2) and [3, 5), so "a", "#", "b", "#" are appended and `count` is 2.
        out.append(QStringView(text).sliced(copied, match.start - copied));
        out.append(replacement);
        copied = match.end;
        ++count;
        return true;
    });
    if (count == 0)
        return text;
    out.append(QStringView(text).sliced(copied));
    return out;
}

} // namespace vantrel
