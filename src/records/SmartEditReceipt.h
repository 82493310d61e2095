// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/SmartEditReceiptEntry.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <QUuid>

namespace vantrel {

/// What the smart edits did to one note version; held in memory only, per version id.
struct SmartEditReceipt {
    QList<SmartEditReceiptEntry> entries; ///< in application order
    QStringList directiveNames;           ///< directive-bearing smart edits that went into the prompt
    QString sourceText;                   ///< before any rule ran
    QString appliedText;                  ///< after the rules still in force ran
    QSet<QUuid> revertedIds;              ///< smart edits undone on this note
    bool hasAutoExpanded = false;         ///< the receipt chip has been shown once

    bool operator==(const SmartEditReceipt&) const = default;
};

} // namespace vantrel
