// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "smartedits/SmartEditSuggestion.h"

#include <QUuid>

#include <optional>

namespace vantrel {

/// The pending capture the save sheet is shown for; a new id for every capture, so each opens a fresh sheet.
struct SmartEditCaptureDraft {
    QUuid id;
    std::optional<QUuid> versionId; ///< the note version the passage came from
    SmartEditSuggestion::Draft suggestion;

    bool operator==(const SmartEditCaptureDraft&) const = default;
};

} // namespace vantrel
