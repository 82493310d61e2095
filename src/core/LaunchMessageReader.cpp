// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/LaunchMessageReader.h"

#include <algorithm>

namespace vantrel {

LaunchMessageReader::State LaunchMessageReader::feed(const QByteArray& bytes) {
    if (m_state != State::reading)
        return m_state;
    const qsizetype end = bytes.indexOf('\n');
    const qsizetype length = end < 0 ? bytes.size() : end;
    // Judged on what fits the limit, so that the outcome does not depend on how the line was cut into reads.
    const qsizetype fitting = std::min(length, m_longest - m_line.size());
    if (QByteArrayView(bytes).first(fitting).contains('\0')) {
        m_line = QByteArray();
        m_state = State::malformed;
        return m_state;
    }
    if (fitting < length) {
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
