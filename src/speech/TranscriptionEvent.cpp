// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/TranscriptionEvent.h"

namespace vantrel {

// Reads the live text without throwing, since get_if yields null for other kinds.
QString TranscriptionEvent::partialText() const {
    if (const auto* partial = std::get_if<Partial>(&m_payload))
        return partial->text;
    return {};
}

} // namespace vantrel
