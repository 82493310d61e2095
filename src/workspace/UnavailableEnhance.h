// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "enhance/EnhanceEntryPoint.h"
#include "enhance/EnhanceProviderID.h"

#include <QString>

namespace vantrel {

class SessionStore;

/**
 * The enhance entry of a build without language-model back ends: every back end reports why it cannot run,
 * so a run is refused with that reason as the status line and one log line, and nothing else changes. The
 * session's transcript and recording state are checked first, as a full run does.
 */
class UnavailableEnhance : public EnhanceEntryPoint {
public:
    explicit UnavailableEnhance(SessionStore& session) : m_session(session) {}

    /// Why `provider` cannot run now.
    static QString unavailableReason(EnhanceProviderID provider);

    void enhance(const Task& task) override;

private:
    SessionStore& m_session;
};

} // namespace vantrel
