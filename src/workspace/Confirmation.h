// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

namespace vantrel {

/// A question the clinician answers before something happens.
struct Confirmation {
    QString question;
    QString proceedLabel;     ///< the button that goes ahead: "Delete", "Clear", "Download"
    bool destructive = false; ///< something is lost: Cancel is the default, so Enter keeps it
};

/// Asks `confirmation`; `proceed` runs only once the clinician chose to go ahead.
using Confirm = std::function<void(const Confirmation& confirmation, std::function<void()> proceed)>;

} // namespace vantrel
