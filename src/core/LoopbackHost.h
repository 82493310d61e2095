// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vantrel {

/// Whether `host` (a URL's host) is this machine: "localhost" in any case, or a loopback address.
bool isLoopbackHost(const QString& host);

} // namespace vantrel
