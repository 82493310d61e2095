// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/PdfReaderWire.h"

#include <QDataStream>
#include <QtEndian>

namespace vantrel::PdfReaderWire {

namespace {

/// Far above what the largest bound lets a reading keep (its text twice, as text and pages), so that a
/// reader gone wrong cannot make the application take what it likes.
constexpr quint32 maxFrameBytes = 8u << 20;
// A frame is its payload's length in these four bytes, big-endian, then the payload. The length
// does not count itself, so a 10-byte payload travels as 14 bytes.
constexpr qint64 lengthBytes = 4;

// The first payload byte of a message, by which decodeMessage() chooses how to read the rest. A
// Finished travels as either extraction or failure, depending on its result. Both processes must
// agree on the numbers.
enum class Tag : quint8 { stepStarted = 1, progress = 2, extraction = 3, failure = 4 };

// Nothing on the wire names the fields, so operator>> must read them in this same order and with
// the same widths; pageSeconds is pinned to 32 bits for that reason.
QDataStream& operator<<(QDataStream& out, const PdfExtractor::Limits& limits) {
    return out << limits.pages << limits.characters << limits.pixels << limits.memoryBytes
               << qint32(limits.pageSeconds);
}

QDataStream& operator>>(QDataStream& in, PdfExtractor::Limits& limits) {
    qint32 pageSeconds = 0;
    in >> limits.pages >> limits.characters >> limits.pixels >> limits.memoryBytes >> pageSeconds;
    limits.pageSeconds = pageSeconds;
    return in;
}

bool writeFrame(QIODevice& device, const QByteArray& payload) {
    // The four bytes may start uninitialized because qToBigEndian() fills all of them before the
    // payload is appended.
    QByteArray frame(lengthBytes, Qt::Uninitialized);
    qToBigEndian(quint32(payload.size()), frame.data());
    frame += payload;
    return device.write(frame) == frame.size();
}

/// One whole frame's payload, or nullopt: too little yet, or (with `malformed`) a length past the bound.
std::optional<QByteArray> readFrame(QIODevice& device, bool& malformed) {
    malformed = false;
    if (device.bytesAvailable() < lengthBytes)
        return std::nullopt;
    // The length is only peeked at, so when the payload is still arriving the next call finds the
    // same frame from its start.
    const quint32 length = qFromBigEndian<quint32>(device.peek(lengthBytes).constData());
    // Refused before any payload is awaited or read. The bytes stay in the device and the next
    // call would meet them again, so a caller has to give up on the stream here.
    if (length > maxFrameBytes) {
        malformed = true;
        return std::nullopt;
    }
    if (device.bytesAvailable() < lengthBytes + qint64(length))
        return std::nullopt;
    // From here the frame is consumed, whether or not its payload decodes.
    device.skip(lengthBytes);
    return device.read(length);
}

template <class Encode>
QByteArray encoded(Encode encode) {
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    // The encoding of Qt types depends on the stream version; decoded() must set the same one.
    out.setVersion(QDataStream::Qt_6_4);
    encode(out);
    return payload;
}

/// Decodes a payload with `decode`; nullopt unless it read exactly the whole payload without fault.
template <class T, class Decode>
std::optional<T> decoded(const QByteArray& payload, Decode decode) {
    QDataStream in(payload);
    in.setVersion(QDataStream::Qt_6_4);
    std::optional<T> value = decode(in);
    // The status catches a payload that ends too early, atEnd() one with bytes left over.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return value;
}

// Stream faults are not checked here: fields read past the end keep harmless values and decoded()
// then drops the whole message.
std::optional<Message> decodeMessage(QDataStream& in) {
    quint8 tag = 0;
    in >> tag;
    switch (Tag(tag)) {
    case Tag::stepStarted: {
        quint8 step = 0;
        in >> step;
        // Checked before the cast to Step. A step numbered above recognition would be refused
        // until this bound moves.
        if (step > quint8(PdfExtractor::Step::recognition))
            return std::nullopt;
        return StepStarted{PdfExtractor::Step(step)};
    }
    case Tag::progress: {
        Progress progress;
        in >> progress.page >> progress.pageCount;
        return progress;
    }
    case Tag::extraction: {
        PdfExtraction extraction;
        qint64 peak = 0;
        in >> extraction.text >> extraction.pages >> extraction.pageCount >> extraction.pagesWithTextLayer >>
            extraction.pagesOCRed >> peak;
        return Finished{std::move(extraction), peak};
    }
    case Tag::failure: {
        bool cancelled = false;
        QString message;
        QString detail;
        qint64 peak = 0;
        in >> cancelled >> message >> detail >> peak;
        // A cancellation travels as a flag and is made anew here; the message and detail are read
        // in either case, so that the stream ends where decoded() expects it to.
        return Finished{cancelled ? Error::cancelled() : Error::failure(message, detail), peak};
    }
    }
    // Reached for a tag byte with no enumerator, such as 0 or 9; readMessage() then reports the
    // frame as malformed.
    return std::nullopt;
}

} // namespace

// A request carries no tag, as it is the only thing sent in its direction. The field order must
// match readRequest().
bool write(QIODevice& device, const Request& request) {
    return writeFrame(device, encoded([&](QDataStream& out) {
                          out << request.filePath << request.ocrFallback << request.dpi << request.limits;
                      }));
}

bool write(QIODevice& device, const Message& message) {
    return writeFrame(device, encoded([&](QDataStream& out) {
                          if (const auto* step = std::get_if<StepStarted>(&message)) {
                              out << quint8(Tag::stepStarted) << quint8(step->step);
                          } else if (const auto* progress = std::get_if<Progress>(&message)) {
                              out << quint8(Tag::progress) << progress->page << progress->pageCount;
                          } else {
                              // The order of the fields in both branches below is the one
                              // decodeMessage() reads.
                              const Finished& finished = std::get<Finished>(message);
                              if (finished.result.ok()) {
                                  const PdfExtraction& extraction = finished.result.value();
                                  out << quint8(Tag::extraction) << extraction.text << extraction.pages
                                      << extraction.pageCount << extraction.pagesWithTextLayer << extraction.pagesOCRed
                                      << finished.peakMemoryKb;
                              } else {
                                  const Error& error = finished.result.error();
                                  out << quint8(Tag::failure) << error.isCancellation() << error.message << error.detail
                                      << finished.peakMemoryKb;
                              }
                          }
                      }));
}

std::optional<Request> readRequest(QIODevice& device, bool& malformed) {
    const std::optional<QByteArray> payload = readFrame(device, malformed);
    if (!payload)
        return std::nullopt;
    std::optional<Request> request = decoded<Request>(*payload, [](QDataStream& in) {
        Request request;
        in >> request.filePath >> request.ocrFallback >> request.dpi >> request.limits;
        return std::optional<Request>(std::move(request));
    });
    // A partial frame has already returned with `malformed` false; a whole frame that gives no
    // request is malformed.
    malformed = !request;
    return request;
}

std::optional<Message> readMessage(QIODevice& device, bool& malformed) {
    const std::optional<QByteArray> payload = readFrame(device, malformed);
    if (!payload)
        return std::nullopt;
    std::optional<Message> message = decoded<Message>(*payload, decodeMessage);
    malformed = !message;
    return message;
}

} // namespace vantrel::PdfReaderWire
