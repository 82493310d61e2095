// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the research service's reply reader and to the answer parser, and holds them to
// what callers rely on: the reply does not depend on how the bytes were cut into network reads and is only
// ever the answer to the request asked; the parse keeps the answer whole and every paper it finds came from
// a line with a link and details.

#include "evidence/EvidenceAnswerParser.h"
#include "evidence/ResearchReplyReader.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

constexpr qint64 requestId = 2;

std::optional<QJsonObject> readWhole(const QByteArray& body) {
    vantrel::ResearchReplyReader reader(requestId);
    if (std::optional<QJsonObject> reply = reader.feed(body))
        return reply;
    return reader.finish();
}

/// The same body in reads whose sizes come from the body's own bytes.
std::optional<QJsonObject> readInPieces(const QByteArray& body) {
    vantrel::ResearchReplyReader reader(requestId);
    qsizetype at = 0;
    while (at < body.size()) {
        const qsizetype piece = 1 + static_cast<unsigned char>(body.at(at)) % 17;
        if (std::optional<QJsonObject> reply = reader.feed(body.mid(at, piece)))
            return reply;
        at += piece;
    }
    return reader.finish();
}

void checkReply(const QByteArray& body) {
    const std::optional<QJsonObject> whole = readWhole(body);
    if (whole != readInPieces(body))
        std::abort();
    // A streamed reply is the answer to this request; a whole-body object is taken as it is.
    const bool streamed = whole && !QJsonDocument::fromJson(body).isObject();
    if (streamed &&
        (whole->value(QStringLiteral("id")).toInteger(-1) != requestId || whole->contains(QStringLiteral("method"))))
        std::abort();
}

void checkAnswer(const QString& text) {
    const vantrel::EvidenceSearchResult result = vantrel::EvidenceAnswerParser::parse(QStringLiteral("q"), text);
    if (result.rawText != text || result.query != QStringLiteral("q"))
        std::abort();
    if (result.header && (result.header->isEmpty() || result.header->contains(QLatin1Char('\n'))))
        std::abort();
    if (result.papers.size() > text.count(QLatin1Char('\n')) + 1)
        std::abort();
    for (const vantrel::EvidencePaper& paper : result.papers) {
        if (paper.title.isEmpty() || paper.url.isEmpty() || paper.index < 0)
            std::abort();
        if (paper.abstract != paper.abstract.trimmed())
            std::abort();
        (void)paper.citation();
        (void)paper.pageUrl();
    }
    (void)vantrel::EvidenceAnswerParser::parseDetails(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    checkReply(bytes);
    checkAnswer(QString::fromUtf8(bytes));
    return 0;
}
