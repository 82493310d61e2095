// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/LoopbackHost.h"

#include <QHostAddress>

namespace vantrel {

// Compares the text with "localhost", then parses it as a literal address; no other name is looked
// up.
bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace vantrel
