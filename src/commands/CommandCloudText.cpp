// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/CommandCloudText.h"

#include "core/Settings.h"

namespace vantrel {

// Gates a note command on the redaction switch: prepare() either stops with
// redactionUnavailableError() or wraps the message unchanged. The switch is read once per call, so
// an object already prepared does not notice a later change of the setting.
Result<CommandCloudText> CommandCloudText::prepare(const QString& message, const Settings& settings) {
    if (settings.boolValue(SettingsKeys::redactPII, false))
        return redactionUnavailableError();
    return CommandCloudText(message);
}

Error CommandCloudText::redactionUnavailableError() {
    return Error::failure(QStringLiteral("Patient-identifier redaction is switched on, but note commands cannot redact "
                                         "yet, so nothing was sent. Switch off redaction in Settings \u25B8 Privacy to "
                                         "run commands in the cloud \u2014 the note was not changed."),
                          QStringLiteral("redaction requested but unavailable"));
}

} // namespace vantrel
