// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"

#include <QLatin1StringView>
#include <QString>

#include <optional>

/// The address the browser returns to after the research service's sign-in page, and what it carries.
namespace vantrel::SignInCallback {

/// The redirect URI registered with the service; the desktop file hands "vantrel:" links to the application.
inline constexpr QLatin1StringView redirectUri{"vantrel://oauth/consensus"};

/// What a callback carries: the first value of each item, decoded; an item without a value counts as absent.
struct Contents {
    std::optional<QString> state;
    std::optional<QString> code;
    std::optional<QString> error; ///< the service's reason when it gave no code

    bool operator==(const Contents&) const = default;
};

/// Whether `text` is addressed to the sign-in: exactly the redirect URI, or it followed by a query.
bool isAddressedToSignIn(const QString& text);

/// The items of `text` when it is addressed to the sign-in and a well-formed URL without fragment; none else.
std::optional<Contents> parse(const QString& text);

/**
 * The authorization code of a callback whose state the sign-in has matched; else a failure ("Consensus
 * authorization failed: " followed by the service's "error" value, or "no code returned").
 */
Result<QString> authorizationCode(const Contents& callback);

} // namespace vantrel::SignInCallback
