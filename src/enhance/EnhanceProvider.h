// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Result.h"
#include "enhance/EnhanceRequest.h"
#include "enhance/EnhanceResponse.h"
#include "records/EnhanceProviderID.h"

#include <functional>
#include <optional>

namespace vantrel {

/**
 * The contract of a language-model back end. Called on the GUI thread: unavailableReason() right before a
 * run (must be cheap), then enhance(), whose `done` runs exactly once on the GUI thread with the response
 * (usedProviderId = id()) or an Error whose message is shown as it is; a cancelled token ends with
 * Error::cancelled().
 */
class EnhanceProvider {
public:
    virtual ~EnhanceProvider() = default;

    virtual EnhanceProviderID id() const = 0;
    /// Nothing when the back end can run now; else one sentence saying why not and where to fix it.
    virtual std::optional<QString> unavailableReason() const = 0;
    virtual void enhance(EnhanceRequest request, const CancelToken& token,
                         std::function<void(Result<EnhanceResponse>)> done) = 0;
};

} // namespace vantrel
