// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "enhance/ChatClient.h"
#include "settings/StatusLine.h"

#include <functional>
#include <optional>

namespace vantrel {

/// The status rows of the two key tests of the LLM tab.
namespace KeyStatusLines {

/// Writes a dollar amount as money; none when it cannot.
using MoneyFormat = std::function<std::optional<QString>(double dollars)>;

/// US dollars in the application's locale, at most two fraction digits (ICU).
std::optional<QString> dollarsInCurrentLocale(double dollars);

/// The row of an OpenRouter key check; an amount the format cannot write shows as "$" and its plain decimals.
StatusLine openRouter(const ChatClient::KeyStatus& status, const MoneyFormat& money = dollarsInCurrentLocale);
/// The row of a Bedrock proxy key test.
StatusLine bedrock(const ChatClient::KeyStatus& status);

} // namespace KeyStatusLines

} // namespace vantrel
