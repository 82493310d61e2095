// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

namespace vantrel {

/// The keyring calls that replace one account's item. Each blocks until the keyring answers.
struct ItemCalls {
    /// The item's bytes as the keyring holds them now; none when missing or unreadable.
    std::function<std::optional<QByteArray>()> read;
    /// Writes UTF-8 text over the item of the same attributes; false when refused.
    std::function<bool(const QByteArray& text)> writeText;
    /// Writes bytes, stored with other attributes than text; false when refused.
    std::function<bool(const QByteArray& bytes)> writeBytes;
    /// Deletes every item of the account, whatever its attributes; false when refused.
    std::function<bool()> removeAll;
};

/**
 * Replaces the account's item with `text` (UTF-8) so that it is the account's only item. True when the text
 * is stored; false when the keyring refused, and then the item holds the value it had, unless the keyring
 * also refused to have it put back after deleting it.
 *
 * The text is written over the old item first: a keyring that refuses writes (a locked collection) has then
 * deleted nothing. An item of other attributes (bytes, or another tool's) is not replaced by that write and
 * would keep the old secret, so when an item was there every item of the account goes and the text is
 * written once more; should that write fail, the old bytes are put back. Over an existing item this costs
 * four keyring calls, over none two.
 */
bool replaceItem(const ItemCalls& calls, const QByteArray& text);

} // namespace vantrel
