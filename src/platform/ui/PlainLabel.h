// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QPalette>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

namespace vantrel {

/// How a plain label differs from an ordinary one; the defaults keep the inherited font and colour.
struct PlainLabelLook {
    std::optional<double> pointSize = std::nullopt; ///< none: the inherited size times `fontScale`
    double fontScale = 1.0;
    std::optional<QFont::Weight> weight = std::nullopt;
    bool wraps = true;
    std::optional<QPalette::ColorRole> role = std::nullopt; ///< the text colour's role
};

/// A label that shows `text` as plain text, never markup: note text and a service's answers may hold tags.
QLabel* plainLabel(const QString& text, QWidget* parent, const PlainLabelLook& look = {});

/// A tooltip that shows `text` as it is: Qt guesses whether a tooltip is markup and offers no plain format,
/// so the text is escaped inside a frame it always reads as markup.
QString plainToolTip(const QString& text);

} // namespace vantrel
