// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

namespace vantrel {

/**
 * Whether the desktop keyring (the Secret Service's default collection, where new items go) is unlocked, asked
 * over the session bus: a locked keyring answers a read as one without the item, and this tells the two apart.
 * None when no keyring answers within `timeoutMs` or it has no default collection.
 *
 * Any thread; blocks the caller for at most `timeoutMs`, without running an event loop.
 */
std::optional<bool> keyringIsUnlocked(int timeoutMs = 2000);

} // namespace vantrel
