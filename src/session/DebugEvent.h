// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

namespace vantrel {

/// One line of the session's in-app debug log. Distinct by `id`; never compared or stored.
struct DebugEvent {
    QUuid id;
    QDateTime timestamp;
    QString message;
};

} // namespace vantrel
