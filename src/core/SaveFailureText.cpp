// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SaveFailureText.h"

#include <QCoreApplication>

#include <cerrno>

namespace vantrel {

// Picks one translatable sentence by error code, grouping the codes that call for the same remedy,
// such as a full disk and an exhausted quota. In each sentence %1 is what was being saved and %2
// the folder, so a translation has to keep both.
QString saveFailureText(const QString& what, const QString& folder, int code) {
    switch (code) {
    case ENOSPC:
    case EDQUOT:
        return QCoreApplication::translate("SaveFailure",
                                           "%1 could not be saved: the disk that holds %2 is full. Free some space "
                                           "on it.")
            .arg(what, folder);
    case EROFS:
        return QCoreApplication::translate("SaveFailure",
                                           "%1 could not be saved: the disk that holds %2 takes no changes, as it is "
                                           "mounted read-only. Mount it for writing again.")
            .arg(what, folder);
    case EACCES:
    case EPERM:
        return QCoreApplication::translate("SaveFailure",
                                           "%1 could not be saved: the folder %2 cannot be written. Check that it is "
                                           "yours and writable.")
            .arg(what, folder);
    // Kept apart from the default because there is no cause to quote; the advice covers both
    // permissions and room.
    case 0:
        return QCoreApplication::translate("SaveFailure",
                                           "%1 could not be saved in %2. Check that the folder is yours and writable "
                                           "and that its disk has room.")
            .arg(what, folder);
    default:
        // The system's text for the code fills %3, for example "Input/output error" for EIO.
        return QCoreApplication::translate("SaveFailure",
                                           "%1 could not be saved in %2: %3. Check that the folder is still there and "
                                           "that its disk works.")
            .arg(what, folder, qt_error_string(code));
    }
}

} // namespace vantrel
