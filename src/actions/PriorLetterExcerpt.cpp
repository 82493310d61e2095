// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/PriorLetterExcerpt.h"

#include "platform/TextBoundaries.h"

#include <QStringList>

#include <algorithm>

namespace vantrel {

namespace {

// Shortens a long earlier letter to about 6000 characters while keeping its opening and, where one
// is found, its sign-off. Limits count user-perceived characters, whereas the sign-off search
// yields a code-unit offset, so Characters converts between the two.
constexpr qsizetype wholeLimit = 6000;
constexpr qsizetype headWithoutSignOff = 4000;
constexpr qsizetype tailWithoutSignOff = 2000;
constexpr qsizetype keptAfterSignOff = 600;
// With the 600 kept from the sign-off this makes 6000, the same total as 4000 plus 2000; the joint
// comes on top.
constexpr qsizetype headBeforeFarSignOff = 5400;

const QString joint = QStringLiteral("\n\n[\u2026]\n\n");

const QStringList signOffMarkers{"yours sincerely", "yours faithfully", "yours truly",  "kindest regards",
                                 "kind regards",    "warm regards",     "best regards", "many thanks",
                                 "with thanks",     "regards,"};

/// A text addressed by user-perceived characters rather than UTF-16 code units.
class Characters {
public:
    // Keeps a reference to the text, so the string must outlive this object.
    explicit Characters(const QString& text) : m_text(text), m_bounds(TextBoundaries::graphemes(text)) {}

    qsizetype count() const { return m_bounds.size(); }
    /// Characters [from, to).
    QString slice(qsizetype from, qsizetype to) const {
        // An empty range returns early, since to - 1 could otherwise be an invalid index.
        if (from >= to)
            return {};
        const qsizetype start = m_bounds.at(from).first;
        const qsizetype end = m_bounds.at(to - 1).second;
        return m_text.mid(start, end - start);
    }
    /// The index of the character that holds the code unit at `offset`.
    qsizetype characterAt(qsizetype offset) const {
        // Finds the first character ending after the offset: with bounds (0,1) and (1,3), offset 2
        // gives index 1.
        const auto it = std::upper_bound(m_bounds.cbegin(), m_bounds.cend(), offset,
                                         [](qsizetype value, const auto& bound) { return value < bound.second; });
        return it - m_bounds.cbegin();
    }

private:
    const QString& m_text;
    QList<std::pair<qsizetype, qsizetype>> m_bounds;
};

/// The code-unit offset of the earliest sign-off, searched case-insensitively in the text itself; -1 for none.
qsizetype earliestSignOff(const QString& text) {
    qsizetype earliest = -1;
    for (const QString& marker : signOffMarkers) {
        const qsizetype at = text.indexOf(marker, 0, Qt::CaseInsensitive);
        // Position decides, not list order: "Kind regards," matches "kind regards" at 0 and
        // "regards," at 5, and 0 wins.
        if (at >= 0 && (earliest < 0 || at < earliest))
            earliest = at;
    }
    return earliest;
}

} // namespace

QString priorLetterExcerpt(const QString& text) {
    const QString trimmed = text.trimmed();
    const Characters characters(trimmed);
    const qsizetype length = characters.count();
    if (length <= wholeLimit)
        return trimmed;

    const qsizetype signOffOffset = earliestSignOff(trimmed);
    // For 9000 characters this keeps 0 to 3999 and 7000 to 8999.
    if (signOffOffset < 0)
        return characters.slice(0, headWithoutSignOff) + joint + characters.slice(length - tailWithoutSignOff, length);

    const qsizetype signOff = characters.characterAt(signOffOffset);
    const qsizetype end = std::min(signOff + keptAfterSignOff, length);
    // A sign-off at 5400 ends at 6000 and still fits without a gap.
    if (end <= wholeLimit)
        return characters.slice(0, end);
    // Here the sign-off lies beyond 5400, so the two slices cannot overlap. At 7000 of 9000,
    // characters 0 to 5399 and 7000 to 7599 remain.
    return characters.slice(0, headBeforeFarSignOff) + joint + characters.slice(signOff, end);
}

} // namespace vantrel
