// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vantrel {

/**
 * Why `what` ("dictationHistory.enc", "Your settings") could not be saved in `folder` (an absolute path), from
 * the error `code` (errno) the write failed with, 0 when the write gave none: full sentences that name the
 * folder, the cause as the clinician can act on it, and the step that helps. One wording for every store.
 */
QString saveFailureText(const QString& what, const QString& folder, int code);

} // namespace vantrel
