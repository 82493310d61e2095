// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"

#include <QLatin1StringView>
#include <QString>

/// The address the browser returns to after the research service's sign-in page, and what it carries.
namespace vantrel::SignInCallback {

/// The redirect URI registered with the service; the desktop file hands "vantrel:" links to the application.
inline constexpr QLatin1StringView redirectUri{"vantrel://oauth/consensus"};

/// Whether `text` is addressed to the sign-in: exactly the redirect URI, or it followed by a query.
bool isAddressedToSignIn(const QString& text);

/**
 * The authorization code a callback carries, checked against the `state` the sign-in sent: a failure
 * ("Consensus authorization failed: " and why) for a malformed URL, a missing or different state, or a
 * callback without code (the service's "error" value, else "no code returned").
 */
Result<QString> authorizationCode(const QString& callback, const QString& state);

/// "Consensus authorization failed: " followed by `text`.
Error authorizationFailed(const QString& text);

} // namespace vantrel::SignInCallback
