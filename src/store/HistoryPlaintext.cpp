// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/HistoryPlaintext.h"

#include "store/WipedBytes.h"

#include <memory>
#include <optional>
#include <utility>

namespace vantrel::HistoryPlaintext {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

struct Element {
    QByteArrayView text;
    bool compact = true; ///< no white space outside its strings, as a save writes it
};

// The elements of a JSON array, found by its own punctuation only: an element ends at the first comma or
// closing bracket outside strings and nesting. Each element is parsed on its own afterwards, which checks
// the rest.
std::optional<QList<Element>> arrayElements(QByteArrayView text) {
    qsizetype at = 0;
    const auto skipSpace = [&] {
        while (at < text.size() && isSpace(text[at]))
            ++at;
    };
    const auto endsHere = [&] {
        skipSpace();
        return at == text.size();
    };
    skipSpace();
    if (at == text.size() || text[at] != '[')
        return std::nullopt;
    ++at;
    skipSpace();
    QList<Element> elements;
    if (at < text.size() && text[at] == ']') {
        ++at;
        return endsHere() ? std::optional(elements) : std::nullopt;
    }
    while (at < text.size()) {
        const qsizetype start = at;
        int depth = 0;
        bool inString = false;
        bool compact = true;
        for (; at < text.size(); ++at) {
            const char c = text[at];
            if (inString) {
                if (c == '\\')
                    ++at; // the escaped character
                else if (c == '"')
                    inString = false;
            } else if (c == '"') {
                inString = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && depth > 0) {
                --depth;
            } else if (depth == 0 && (c == ',' || c == ']' || c == '}')) {
                break;
            } else if (isSpace(c)) {
                compact = false;
            }
        }
        if (at >= text.size() || text[at] == '}')
            return std::nullopt;
        elements.append({text.sliced(start, at - start), compact});
        if (text[at++] == ']')
            return endsHere() ? std::optional(elements) : std::nullopt;
        skipSpace();
    }
    return std::nullopt;
}

} // namespace

Result<QList<StoredSession>> sessions(QByteArray plaintext) {
    // Every session of the load, deleted ones too, keeps the whole buffer until the last of them goes.
    const std::shared_ptr<const QByteArray> file = wipedWhenReleased(std::move(plaintext)); // copies no byte
    const std::optional<QList<Element>> elements = arrayElements(*file);
    if (!elements)
        return Error::failure(QStringLiteral("The stored data could not be read."),
                              QStringLiteral("history: not a JSON array"));
    QList<StoredSession> sessions;
    sessions.reserve(elements->size());
    for (const Element& element : *elements) {
        Result<StoredSession> session = StoredSession::slice(file, element.text);
        if (!session)
            return session.error();
        // A form with white space in it (a file this history did not write) is encoded afresh: forms are
        // compact, so a save writes compact JSON and equal items have equal forms.
        sessions.append(element.compact ? std::move(session).value() : StoredSession(session.value().item().value()));
    }
    return sessions;
}

QList<QByteArrayView> parts(const QList<StoredSession>& sessions) {
    // Compact JSON of an array is its elements' compact forms between brackets, separated by commas.
    QList<QByteArrayView> parts;
    parts.reserve(2 * sessions.size() + 1);
    parts.append("[");
    for (const StoredSession& session : sessions) {
        if (parts.size() > 1)
            parts.append(",");
        parts.append(session.form());
    }
    parts.append("]");
    return parts;
}

} // namespace vantrel::HistoryPlaintext
