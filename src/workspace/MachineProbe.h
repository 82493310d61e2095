// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/MachineFacts.h"

namespace vantrel {

class Settings;

namespace MachineProbe {

/**
 * This computer's facts as they are now: the system's files (under /etc and /sys) and the sound server's inputs.
 * The microphone is the device a recording opens with these settings ("microphoneDevice" when that input is
 * attached, else the default one), so that what is shown is what records. GUI thread.
 */
MachineFacts read(const Settings& settings);

} // namespace MachineProbe

} // namespace vantrel
