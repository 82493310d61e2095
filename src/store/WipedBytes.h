// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <memory>

namespace vantrel {

/// `bytes` owned by a shared pointer that wipes them when its last owner goes, unless a copy of `bytes`
/// outside it still shares their buffer then: clinical text is not left behind in freed memory.
std::shared_ptr<const QByteArray> wipedWhenReleased(QByteArray bytes);

} // namespace vantrel
