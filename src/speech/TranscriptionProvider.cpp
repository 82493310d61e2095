// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/TranscriptionProvider.h"

namespace vantrel {

TranscriptionProvider::~TranscriptionProvider() = default;

} // namespace vantrel
