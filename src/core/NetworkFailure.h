// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"

#include <QString>

class QNetworkReply;

namespace vantrel {

/// Set (true) on a reply whose errorString() the transport wrote for the clinician: a proxy named by its
/// address, the limit on exchanges at once, a protocol change that was refused.
inline constexpr char clinicianErrorProperty[] = "vantrelClinicianError";

/**
 * What the clinician reads when `reply` ended without a usable HTTP answer: one sentence that begins with `who`
 * ("The research service", "The server") and says what happened in plain words. A sentence the transport wrote
 * for the clinician (see clinicianErrorProperty) is kept as it is. Qt's or libcurl's own text goes to the
 * detail only, never to the message. The caller adds the step that helps.
 */
Error networkFailure(const QNetworkReply& reply, const QString& who);

} // namespace vantrel
