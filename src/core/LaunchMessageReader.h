// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace vantrel {

/**
 * Reads the one line a later launch sends to the running application, however its bytes are cut into reads.
 * A line longer than the limit is refused whole as soon as it is known to be too long, so a sender never
 * makes the reader hold more than the limit. A line with a NUL byte in it is refused whole as well.
 */
class LaunchMessageReader {
public:
    enum class State {
        reading,  ///< no line feed yet
        complete, ///< message() holds the line
        tooLong,  ///< the line passed the limit; it was dropped
        /// The line holds a NUL byte, which no launch's arguments can: it was dropped whole rather than read
        /// as the text before or around the NUL.
        malformed,
    };

    /// The longest line taken, in bytes before its line feed.
    static constexpr qsizetype longestMessage = 64 * 1024;

    explicit LaunchMessageReader(qsizetype longest = longestMessage) : m_longest(longest) {}

    /// Takes the next bytes and returns the state after them; bytes after the end of the line, or after the
    /// line was refused, are ignored.
    State feed(const QByteArray& bytes);
    State state() const { return m_state; }
    /// The line as text, blanks around it trimmed; empty unless complete.
    QString message() const;

private:
    qsizetype m_longest;
    QByteArray m_line;
    State m_state = State::reading;
};

} // namespace vantrel
