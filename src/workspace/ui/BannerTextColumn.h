// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace vantrel {

/// The text of a workbench banner: `title` in the banner's title style over `reason` in secondary text.
QVBoxLayout* bannerTextColumn(QLabel* title, QLabel* reason);

/// The row of a warning banner, set on `banner`: the warning glyph, then `title` over `reason` (wrapped, selectable)
/// taking the width left. What the banner offers goes after them.
QHBoxLayout* warningBannerRow(QWidget* banner, QLabel* title, QLabel* reason);

} // namespace vantrel
