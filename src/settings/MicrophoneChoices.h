// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vantrel {

/**
 * The rows of the input-device picker: the system default (stored as the empty name), every listed device
 * by name, and the stored name marked " (not connected)" when no listed device has it, so the choice stays
 * visible while the device is away.
 */
class MicrophoneChoices {
public:
    struct Row {
        QString label;
        QString value;
        bool operator==(const Row&) const = default;
    };

    MicrophoneChoices(const QStringList& deviceNames, const QString& storedName);

    const QList<Row>& rows() const { return m_rows; }
    /// The stored name is not empty and names no listed device (exact comparison).
    bool savedDeviceMissing() const { return m_savedDeviceMissing; }
    /// The first row whose value is the stored name.
    int selectedRow() const;

    static QString missingDeviceWarning();

private:
    QString m_storedName;
    QList<Row> m_rows;
    bool m_savedDeviceMissing = false;
};

} // namespace vantrel
