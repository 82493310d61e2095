// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "enhance/EnhanceProvider.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>
#include <utility>

namespace vantrel::test {

/// A back end the test scripts: it records the request and answers when told to.
class ScriptedEnhanceProvider final : public EnhanceProvider {
public:
    explicit ScriptedEnhanceProvider(EnhanceProviderID id) : m_id(id) {}

    EnhanceProviderID id() const override { return m_id; }
    std::optional<QString> unavailableReason() const override { return unavailable; }
    void enhance(EnhanceRequest request, const CancelToken& token,
                 std::function<void(Result<EnhanceResponse>)> done) override {
        requests.append(request);
        // Holds one completion at a time: a second request before an answer replaces the first
        // one's callback, which then is not called.
        pending = std::move(done);
        // A cancelled token answers like the test would. If the test has already answered, pending
        // is empty and the cancellation does nothing.
        token.onCancel(&context, [this]() { answer(Error::cancelled()); });
    }
    void answer(Result<EnhanceResponse> result) {
        // Emptied before the call, so done may start another request without its new callback
        // being lost, and a second answer is ignored.
        if (auto done = std::exchange(pending, nullptr))
            done(std::move(result));
    }

    std::optional<QString> unavailable;
    QList<EnhanceRequest> requests;
    std::function<void(Result<EnhanceResponse>)> pending;
    QObject context;

private:
    EnhanceProviderID m_id;
};

} // namespace vantrel::test
