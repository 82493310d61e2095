// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "medication/TaggerModel.h"

#include <QList>

#include <functional>
#include <utility>

namespace vantrel::test {

/// The local model as a test scripts it: records each request and answers when told to (a cancelled
/// request answers with its cancellation at once, as the real model does).
class ScriptedTaggerModel final : public TaggerModel {
public:
    void respond(const Request& request, const CancelToken& token, std::function<void(Result<QString>)> done) override {
        requests.append(request);
        pending = std::move(done);
        token.onCancel(&m_context, [this] { answer(Error::cancelled()); });
    }
    void answer(Result<QString> reply) {
        if (auto done = std::exchange(pending, nullptr))
            done(std::move(reply));
    }

    QList<Request> requests;
    std::function<void(Result<QString>)> pending;

private:
    QObject m_context;
};

} // namespace vantrel::test
