// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/SmartEdit.h"
#include "records/SmartEditChange.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace vantrel {

/// What one smart edit did to one note.
struct SmartEditReceiptEntry {
    QUuid id;
    QUuid smartEditId;
    QString name;                    ///< the smart edit's name when it ran
    QList<SmartEditChange> changes;  ///< never empty
    bool isFirstApplication = false; ///< the smart edit had never been applied before

    bool operator==(const SmartEditReceiptEntry&) const = default;
};

/// What a list of smart edits did to one text.
struct SmartEditsApplied {
    QString text;
    QList<SmartEditReceiptEntry> entries; ///< one per smart edit that changed something, in application order

    /// Changes over all entries.
    int changeCount() const;
};

/// What the smart edits did to one note version; held in memory only, per version id.
struct SmartEditReceipt {
    QList<SmartEditReceiptEntry> entries; ///< in application order; an undone entry stays
    QStringList directiveNames;           ///< directive-bearing smart edits that went into the prompt
    QString sourceText;                   ///< before any rule ran
    QString appliedText;                  ///< what the rules still in force make of sourceText; stands in the body
    QList<SmartEdit> chain;               ///< copies of the smart edits run on this note, in application order
    QSet<QUuid> revertedIds;              ///< smart edits undone on this note
    bool hasAutoExpanded = false;         ///< the receipt chip has been shown once

    bool operator==(const SmartEditReceipt&) const = default;

    /// The entries whose smart edit has not been undone, in order.
    QList<SmartEditReceiptEntry> activeEntries() const;
    /// Whether the chip opens by itself: not yet shown, and an active entry is a first application.
    bool shouldAutoExpand() const;
    /// The rule-bearing edits of the chain with no entry: they ran and found nothing to change.
    QList<SmartEdit> unmatchedEdits() const;
};

} // namespace vantrel
