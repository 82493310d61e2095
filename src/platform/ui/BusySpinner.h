// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProgressBar>

namespace vantrel {

/// The small busy indicator of chips and banners: an endless bar without text.
class BusySpinner : public QProgressBar {
    Q_OBJECT

public:
    explicit BusySpinner(QWidget* parent = nullptr);
};

} // namespace vantrel
