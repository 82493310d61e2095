// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace vantrel {

/**
 * The Settings tab a message sends the clinician to ("… Add one in Settings ▸ LLM …" names "LLM"), so the
 * place that shows the message can offer a button that opens it.
 */
std::optional<QString> settingsTabNamedIn(const QString& message);

/// "Settings ▸ <tab>", as messages and buttons name a tab.
QString settingsTabPath(const QString& tab);

/// `message` as the tab `tab` itself shows it: "Connect in Settings ▸ Integrations." reads "Connect here.".
QString asShownInTab(QString message, const QString& tab);

} // namespace vantrel
