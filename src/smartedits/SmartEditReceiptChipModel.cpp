// SPDX-License-Identifier: GPL-3.0-or-later
#include "smartedits/SmartEditReceiptChipModel.h"

#include "smartedits/SmartEditsListing.h"

namespace vantrel {

// Reduces a receipt to one state, from which the caption and icon follow, and turns an entry's
// changes into a short list. The state is chosen by precedence: one active entry gives "applied"
// even when other rules matched nothing. The initialisers depend on the order in which the members
// are declared, because the two lists read the stored receipt and the state reads all three.
SmartEditReceiptChipModel::SmartEditReceiptChipModel(SmartEditReceipt receipt)
    : m_receipt(std::move(receipt)), m_active(m_receipt.activeEntries()), m_unmatched(m_receipt.unmatchedEdits()),
      m_state(!m_active.isEmpty()                   ? State::applied
              : !m_unmatched.isEmpty()              ? State::nothingMatched
              : !m_receipt.directiveNames.isEmpty() ? State::asked
                                                    : State::allUndone) {}

QString SmartEditReceiptChipModel::caption() const {
    switch (m_state) {
    case State::applied:
        return SmartEditsListing::countText(m_active.size()) + QStringLiteral(" applied");
    case State::nothingMatched:
        return SmartEditsListing::countText(m_unmatched.size()) + QStringLiteral(" — nothing matched");
    case State::asked:
        return SmartEditsListing::countText(m_receipt.directiveNames.size()) + QStringLiteral(" asked, not enforced");
    case State::allUndone:
        // The chain ran, but what it changed has been taken back (or it had nothing to show).
        if (m_receipt.entries.isEmpty())
            return QStringLiteral("No SmartEdit changed this note");
        // No entry is active in this state, so the full entry count is the number undone.
        return SmartEditsListing::countText(m_receipt.entries.size()) + QStringLiteral(" undone");
    }
    // Reaching this is undefined behaviour, so a new state needs its own case above. Leaving out a
    // default lets the compiler warn when one is missing.
    Q_UNREACHABLE();
    return {};
}

QString SmartEditReceiptChipModel::symbolName() const {
    switch (m_state) {
    case State::applied:
        return QStringLiteral("wand.and.stars");
    case State::nothingMatched:
        return QStringLiteral("exclamationmark.triangle");
    case State::asked:
    case State::allUndone:
        return QStringLiteral("text.bubble");
    }
    Q_UNREACHABLE();
    return {};
}

QList<SmartEditReceiptChipModel::ChangeLine>
SmartEditReceiptChipModel::changeLines(const SmartEditReceiptEntry& entry) {
    QList<ChangeLine> lines;
    // first() requires a length within the list, hence the minimum. With six changes this gives
    // four lines and moreChanges() gives "+ 2 more"; with two it gives both and no remainder.
    for (const SmartEditChange& change :
         entry.changes.first(std::min<qsizetype>(changeLinesShown, entry.changes.size())))
        lines.append({change.summary(), !change.note && change.inserted.isEmpty()});
    return lines;
}

std::optional<QString> SmartEditReceiptChipModel::moreChanges(const SmartEditReceiptEntry& entry) {
    // Zero or negative when everything already fits in the shown lines.
    const qsizetype beyond = entry.changes.size() - changeLinesShown;
    if (beyond <= 0)
        return std::nullopt;
    return QStringLiteral("+ %1 more").arg(beyond);
}

} // namespace vantrel
