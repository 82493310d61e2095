// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes, as any process of the user may send them over the single-instance channel, to the
// launch message reader, and holds it to what the running application relies on: the outcome does not
// depend on how the bytes were cut into reads, a line is taken only when it ends within the limit and then
// whole, and a line over the limit is refused as soon as that is known.

#include "core/LaunchMessageReader.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using vantrel::LaunchMessageReader;

/// The same bytes in reads whose sizes come from the bytes themselves.
LaunchMessageReader readInPieces(const QByteArray& bytes, qsizetype limit) {
    LaunchMessageReader reader(limit);
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype piece = 1 + static_cast<unsigned char>(bytes.at(at)) % 23;
        const LaunchMessageReader::State before = reader.state();
        const LaunchMessageReader::State after = reader.feed(bytes.mid(at, piece));
        if (before != LaunchMessageReader::State::reading && after != before)
            std::abort(); // an outcome, once reached, stays
        at += piece;
    }
    return reader;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // A small limit from the first byte, so that inputs of a few hundred bytes reach it.
    const qsizetype limit = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);

    LaunchMessageReader whole(limit);
    whole.feed(bytes);
    const LaunchMessageReader pieces = readInPieces(bytes, limit);
    if (whole.state() != pieces.state() || whole.message() != pieces.message())
        std::abort();

    const qsizetype end = bytes.indexOf('\n');
    const qsizetype length = end < 0 ? bytes.size() : end;
    // The first fault in the line decides: a NUL seen before the limit is passed, or the length.
    const qsizetype nul = bytes.left(length).indexOf('\0');
    const LaunchMessageReader::State expected = nul >= 0 && nul < limit ? LaunchMessageReader::State::malformed
                                                : length > limit        ? LaunchMessageReader::State::tooLong
                                                : end >= 0              ? LaunchMessageReader::State::complete
                                                                        : LaunchMessageReader::State::reading;
    if (whole.state() != expected)
        std::abort();
    if (expected == LaunchMessageReader::State::complete) {
        if (whole.message() != QString::fromUtf8(bytes.left(end)).trimmed())
            std::abort();
    } else if (!whole.message().isEmpty()) {
        std::abort();
    }
    return 0;
}
