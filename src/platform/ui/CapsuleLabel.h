// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QLabel>

namespace vantrel {

/// A short plain text on a filled capsule: badges, tag chips and specialty chips.
class CapsuleLabel : public QLabel {
    Q_OBJECT

public:
    struct Look {
        QColor text;
        QColor fill;
        double fontScale = 0.85; ///< of the body font
        bool semibold = false;
        int horizontalPadding = 6;
        int verticalPadding = 1;
    };

    CapsuleLabel(const QString& text, const Look& look, QWidget* parent = nullptr);
};

} // namespace vantrel
