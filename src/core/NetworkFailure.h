// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"

#include <QString>

class QNetworkReply;

namespace vantrel {

/// How a failure is worded: a sentence about the service, or the platform's own descriptions that the chat
/// clients pass through ("The request timed out.", "Could not connect to the server.").
enum class NetworkWording { aboutService, platform };

/**
 * What the clinician reads when `reply` ended without a usable HTTP answer: the one writer of that sentence.
 * It begins with `who` ("The research service", "The server") and says what happened where it happened: a
 * proxy by its address and the environment variable that named it, a proxy setting that cannot be read, a
 * transport that could not start and why, or the service. Qt's or libcurl's own text goes to the detail only,
 * never to the message, nor does a proxy's password. A proxy's sentence names the step that helps; for the
 * others the caller adds it.
 */
Error networkFailure(const QNetworkReply& reply, const QString& who,
                     NetworkWording wording = NetworkWording::aboutService);

/// Whether networkFailure()'s sentence for `reply` already names the step that helps (a proxy's, a transport
/// that could not start), so the caller adds none.
bool namesTheNextStep(const QNetworkReply& reply);

/// Whether the failure lies with this computer's connection (nothing answered, or not in time), rather than with
/// a service or a proxy that answered wrongly or a transport that could not start.
bool isConnectionFault(const QNetworkReply& reply);

} // namespace vantrel
