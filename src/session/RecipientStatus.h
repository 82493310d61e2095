// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vantrel {

/// State of the detected letter recipient; the enhance run writes a letter only when it is confirmed.
enum class RecipientStatus { none, proposed, confirmed, dismissed };

} // namespace vantrel
