// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SystemLanguageModel.h"

#include "platform/LanguageModelSession.h"

namespace vantrel {

// Builds a session from the callbacks that supply the weights and from the caller's instructions,
// which are moved in.
LanguageModelSession SystemLanguageModel::session(QString instructions) const {
    return LanguageModelSession(m_weights, std::move(instructions));
}

} // namespace vantrel
