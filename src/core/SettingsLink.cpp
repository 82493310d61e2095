// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SettingsLink.h"

#include <QRegularExpression>

namespace vantrel {

// Finds, builds and shortens the "Settings ▸ tab" phrase in messages; the pattern and
// settingsTabPath() spell its prefix alike, so they must change together.
std::optional<QString> settingsTabNamedIn(const QString& message) {
    static const QRegularExpression path(QStringLiteral("Settings \u25B8 ([A-Za-z]+)"));
    const QRegularExpressionMatch found = path.match(message);
    if (!found.hasMatch())
        return std::nullopt;
    return found.captured(1);
}

QString settingsTabPath(const QString& tab) { return QStringLiteral("Settings \u25B8 ") + tab; }

// The leading " in " goes too; a message without the phrase comes back unchanged.
QString asShownInTab(QString message, const QString& tab) {
    return message.replace(QStringLiteral(" in ") + settingsTabPath(tab), QStringLiteral(" here"));
}

} // namespace vantrel
