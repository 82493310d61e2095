// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QLabel;
class QVBoxLayout;

namespace vantrel {

/// The text of a workbench banner: `title` in the banner's title style over `reason` in secondary text.
QVBoxLayout* bannerTextColumn(QLabel* title, QLabel* reason);

} // namespace vantrel
