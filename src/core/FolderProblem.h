// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace vantrel {

/**
 * Why nothing can be saved in `folder` (an absolute path) as it stands, looked at before anything is written: a
 * file where it or one of its parents should be a folder, a link that leads nowhere, a folder of another user's
 * inside the home folder, or one this process may not write (read-only disk, no permission). Full sentences
 * naming the path at fault and a step that helps, with `what` ("Your settings") as the subject; none when the
 * folder is there and writable, or only missing below a writable parent (it is then made when needed).
 *
 * Any thread; looks at the file system afresh each call and follows no link it names.
 */
std::optional<QString> folderProblem(const QString& what, const QString& folder);

} // namespace vantrel
