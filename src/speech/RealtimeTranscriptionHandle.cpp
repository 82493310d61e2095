// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/RealtimeTranscriptionHandle.h"

namespace vantrel {

RealtimeTranscriptionHandle::~RealtimeTranscriptionHandle() = default;

} // namespace vantrel
