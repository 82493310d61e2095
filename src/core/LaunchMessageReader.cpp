// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/LaunchMessageReader.h"

namespace vantrel {

LaunchMessageReader::State LaunchMessageReader::feed(const QByteArray& bytes) {
    if (m_state != State::reading)
        return m_state;
    const qsizetype end = bytes.indexOf('\n');
    const qsizetype length = end < 0 ? bytes.size() : end;
    if (m_line.size() + length > m_longest) {
        m_line = QByteArray();
        m_state = State::tooLong;
        return m_state;
    }
    m_line.append(bytes.constData(), length);
    if (end >= 0)
        m_state = State::complete;
    return m_state;
}

QString LaunchMessageReader::message() const {
    return m_state == State::complete ? QString::fromUtf8(m_line).trimmed() : QString();
}

} // namespace vantrel
