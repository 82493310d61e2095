// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"

#include <QByteArrayView>

#include <functional>

namespace vantrel {

/// Takes bytes in order, a piece at a time (a file being written); an error stops whatever feeds it.
using ByteSink = std::function<Result<void>(QByteArrayView bytes)>;

} // namespace vantrel
