// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"

#include <QString>

namespace vantrel {

/**
 * Reads the Unix file types a zip archive's central directory gives its entries. libarchive reports an entry
 * marked as a pipe, socket or device as a plain file, so these are found here, before anything is unpacked.
 * Blocking.
 */
class ZipEntryTypes {
public:
    /// Fails (detail "special entry: <name>") when an entry is a pipe, socket or device. An archive whose
    /// directory cannot be found passes: the unpacker's own reading then decides.
    static Result<void> refuseSpecialEntries(const QString& archivePath);
};

} // namespace vantrel
