// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vantrel::WorkspaceStyle {

/// The workbench's style sheet: its cards, banners, chips, switches and toolbar. Style sheets override palettes, so
/// the workbench's text colours are set here too; dialogs are parented to the window, outside this sheet, and draw
/// with the application's palette. Each rule that sets a text colour has the light ground it was chosen for (4.5:1
/// at least).
extern const char* const sheet;

} // namespace vantrel::WorkspaceStyle
