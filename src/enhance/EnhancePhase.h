// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vantrel {

/// The stage a pipeline status text names; producers send text only, the phase icon shows the stage.
enum class EnhancePhase { downloading, verifying, preparing, uploading, receiving, processing };

/// The stage named by `statusText`, by keyword (the first matching rule wins); `processing` otherwise.
EnhancePhase enhancePhaseFromStatusText(const QString& statusText);

} // namespace vantrel
