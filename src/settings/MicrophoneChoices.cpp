// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/MicrophoneChoices.h"

namespace vantrel {

// Builds the picker's rows once from the device names and the stored name, then finds the stored
// choice by row value, not by label. With devices A and B and C stored, the rows are default, A, B
// and "C (not connected)", and selectedRow gives 3.
MicrophoneChoices::MicrophoneChoices(const QStringList& deviceNames, const QString& storedName)
    : m_storedName(storedName) {
    // Stays first with an empty value, so an empty stored name selects row 0.
    m_rows.append({QStringLiteral("System default mic"), QString()});
    for (const QString& name : deviceNames)
        m_rows.append({name, name});
    m_savedDeviceMissing = !storedName.isEmpty() && !deviceNames.contains(storedName);
    if (m_savedDeviceMissing)
        m_rows.append({storedName + QStringLiteral(" (not connected)"), storedName});
}

int MicrophoneChoices::selectedRow() const {
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].value == m_storedName)
            return i;
    return 0;
}

QString MicrophoneChoices::missingDeviceWarning() {
    return QStringLiteral("The saved microphone is not connected \u2014 recordings will use the system default until "
                          "it returns.");
}

} // namespace vantrel
