// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/PromptPreset.h"

#include <QList>
#include <QString>

namespace vantrel {

class SessionStore;

/// Lookups the workspace's workflows run on the live session before they start. GUI thread only.
namespace PromptResolution {

/**
 * The preset an enhance uses: the offered preset whose id is the selected key; else the library's first
 * default (or first) preset, which then becomes the offer and the selection; with an empty library the
 * built-in "proofread" preset, leaving the session untouched.
 */
PromptPreset resolveSelectedPrompt(SessionStore& session, const QList<PromptPreset>& library);

} // namespace PromptResolution

} // namespace vantrel
