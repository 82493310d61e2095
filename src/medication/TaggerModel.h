// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Result.h"

#include <QString>

#include <functional>

namespace vantrel {

/**
 * The local language model as the medication tagger uses it: one chat turn under system instructions,
 * answered in full (not streamed). The model is loaded, or fetched first, as needed.
 */
class TaggerModel {
public:
    struct Request {
        QString instructions; ///< system instructions
        QString userTurn;
        double temperature = 0;
        double topP = 1.0;
        /// Told what the model is doing while it loads or is fetched (a label such as "Loading model…").
        std::function<void(const QString& label)> progress;
    };

    virtual ~TaggerModel() = default;

    /**
     * Generates the whole reply to `request`, without a token limit and with the model's special-token
     * markers removed. `done` runs once, on the calling thread: with the reply, a cancellation when `token`
     * was cancelled, or the load or generation failure.
     */
    virtual void respond(const Request& request, const CancelToken& token,
                         std::function<void(Result<QString>)> done) = 0;
};

} // namespace vantrel
