// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace vantrel {

/// The titles written before a name, lower-case and without a full stop: "mr", "mrs", "dr", "prof", …
const QStringList& personalTitles();

} // namespace vantrel
