// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"

#include <QString>

#include <memory>

struct parakeet_context;

namespace vantrel {

/**
 * A loaded Parakeet TDT model (weights and vocabulary), shared by every recogniser made from it. Each
 * recogniser keeps its own decoder state, so recognisers of one model may run on different threads at once.
 */
class ParakeetModel {
public:
    ~ParakeetModel();
    ParakeetModel(const ParakeetModel&) = delete;
    ParakeetModel& operator=(const ParakeetModel&) = delete;

    /// Loads the ggml model file at `path`; the error's detail names the path, never audio or text.
    static Result<std::shared_ptr<const ParakeetModel>> load(const QString& path);

    parakeet_context* context() const { return m_context; }
    /// Mel frames the model's encoder takes in one pass.
    int maxFramesPerPass() const;

private:
    explicit ParakeetModel(parakeet_context* context) : m_context(context) {}

    parakeet_context* m_context;
};

} // namespace vantrel
