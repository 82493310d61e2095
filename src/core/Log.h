// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>
#include <QString>

#include <functional>

/**
 * Unified logging: every component logs under "com.vantrel.macos.<Component>" through its own category.
 * A module declares its category with VANTREL_DECLARE_LOG_CATEGORY(lcName) in a header and defines it once
 * with VANTREL_LOG_CATEGORY(lcName, "Component") in a .cpp file.
 *
 * These categories are for technical facts. Transcripts, notes, prompts, patient details and secrets never
 * go through them, nor through printDebugLine: those stay in the session's in-app debug log.
 */
#define VANTREL_DECLARE_LOG_CATEGORY(name) Q_DECLARE_LOGGING_CATEGORY(name)
#define VANTREL_LOG_CATEGORY(name, component) Q_LOGGING_CATEGORY(name, "com.vantrel.macos." component)

VANTREL_DECLARE_LOG_CATEGORY(lcSettings)
VANTREL_DECLARE_LOG_CATEGORY(lcApp)

namespace vantrel::log {

/// Prints "[Vantrel Debug] <message>" on standard output. Only for lines free of clinical text.
void printDebugLine(const QString& message);

/// Prints "[Vantrel] <component>: <message>" on standard output, the speech components' plain lines.
void printComponentLine(const QString& component, const QString& message);

/**
 * A Qt message as it may be printed. Messages of the application's own categories pass unchanged (they never
 * hold clinical text). Qt's own messages are cut before their first quoted value, link or absolute path, where
 * they repeat what the application handed them: a mailto link holds the whole note, a file name may name the
 * patient. A cut message ends with "…".
 */
QString printableQtMessage(const char* category, const QString& message);

/// Sends every Qt message through printableQtMessage to the handler Qt would have used. Call first in main.
void installQtMessageFilter();

/// Routes printed lines elsewhere (tests capture them); an empty function restores standard output.
void setPrintSinkForTesting(std::function<void(const QString&)> sink);

} // namespace vantrel::log
