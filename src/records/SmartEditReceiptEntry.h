// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUuid>

namespace vantrel {

/// What one smart edit did to one note.
struct SmartEditReceiptEntry {
    QUuid id;
    QUuid smartEditId;
    QString name;                    ///< the smart edit's name when it ran
    bool isFirstApplication = false; ///< the smart edit had never been applied before

    bool operator==(const SmartEditReceiptEntry&) const = default;
};

} // namespace vantrel
