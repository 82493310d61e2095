// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vantrel {

/**
 * Removes the temporary files that atomic saves of `path` (QSaveFile: the full file name, a dot and six
 * random letters or digits) left in its folder when the process was killed mid-write, and returns how many.
 * Nothing else is touched: not the file, its ".bak", other files' temporaries, links or folders. Call it
 * only while nothing saves `path`: holding its WriterLock (another process may be saving it otherwise) and
 * before this process's first save.
 */
int removeStaleSaveTemporaries(const QString& path);

} // namespace vantrel
