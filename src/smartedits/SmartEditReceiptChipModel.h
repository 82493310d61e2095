// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/SmartEditReceipt.h"

#include <QList>
#include <QString>

#include <optional>

namespace vantrel {

/**
 * What the receipt chip above a note says about its receipt, and what its popover lists: the edits that
 * changed the note (with their first changes), the rules that ran and found nothing, and the instructions
 * that only went into the prompt.
 */
class SmartEditReceiptChipModel {
public:
    /// The first that applies, in this order.
    enum class State {
        applied,        ///< at least one active entry
        nothingMatched, ///< rules ran and none changed anything
        asked,          ///< only instructions went into the prompt
        allUndone,      ///< every edit that changed the note has been undone
    };

    /// One line under an entry.
    struct ChangeLine {
        QString text;
        bool struckThrough = false; ///< a pure removal
        bool operator==(const ChangeLine&) const = default;
    };

    static constexpr int changeLinesShown = 4;

    explicit SmartEditReceiptChipModel(SmartEditReceipt receipt);

    State state() const { return m_state; }
    QString caption() const;
    /// The symbol name of the state's icon.
    QString symbolName() const;
    QString tooltip() const { return QStringLiteral("See what your SmartEdits changed in this note"); }

    const QList<SmartEditReceiptEntry>& activeEntries() const { return m_active; }
    const QList<SmartEdit>& unmatchedEdits() const { return m_unmatched; }
    const QStringList& directiveNames() const { return m_receipt.directiveNames; }

    /// The entry's first changes, one line each.
    static QList<ChangeLine> changeLines(const SmartEditReceiptEntry& entry);
    /// "+ 3 more" for seven changes; none for four or fewer.
    static std::optional<QString> moreChanges(const SmartEditReceiptEntry& entry);
    /// Shown while the note has been edited so the applied text is gone, when there is something to undo.
    static QString undoUnavailableNote() {
        return QStringLiteral("You've edited this note since, so undo isn't available.");
    }

private:
    SmartEditReceipt m_receipt;
    QList<SmartEditReceiptEntry> m_active;
    QList<SmartEdit> m_unmatched;
    State m_state;
};

} // namespace vantrel
