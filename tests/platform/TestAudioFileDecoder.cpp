// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/AudioFileDecoder.h"
#include "support/AudioEnvelope.h"
#include "support/SpeechSamples.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

using namespace vantrel;

namespace {

// Runs AudioFileDecoder on files made by ffmpeg, on damaged files and on WAV and FLAC bytes built
// by hand, and checks the samples, durations and error messages that come back. initTestCase has
// to run first: it writes one spoken sentence as WAV, keeps its samples in m_reference and
// converts it to the other formats, and later slots read those files from the shared temporary
// folder. Decoded sound is compared with the reference through loudness envelopes, since lossy
// codecs do not give back the same samples. The _data slots supply rows to the slot of the same
// name.
constexpr size_t envelopeWindow = 320; // 20 ms at 16 kHz

// Returns an empty string on success, otherwise a text with the program's name and output. A
// program that cannot start, runs past 60 seconds, crashes or exits non-zero counts as failed. The
// channels are merged because readAll reads standard output, and ffmpeg writes its errors to
// standard error.
QString runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll());
    return {};
}

// A failed write returns -1 and a short one returns fewer bytes, so both differ from the size and
// give false. Opening with WriteOnly truncates an existing file, which lets data rows reuse one
// name.
bool writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A file that cannot be opened yields a null array, which callers here see as empty content.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// A 16-bit PCM WAV whose header states `rate`, `channels` and a data size of `statedBytes`, followed by
/// `actualBytes` of silence.
QByteArray wavWithHeader(quint32 rate, quint16 channels, quint32 statedBytes, int actualBytes) {
    QByteArray wav;
    // Converts to little-endian before copying the bytes, so the header comes out the same on a
    // host of either byte order.
    auto put32 = [&wav](quint32 value) {
        const quint32 little = qToLittleEndian(value);
        wav.append(reinterpret_cast<const char*>(&little), 4);
    };
    auto put16 = [&wav](quint16 value) {
        const quint16 little = qToLittleEndian(value);
        wav.append(reinterpret_cast<const char*>(&little), 2);
    };
    wav.append("RIFF");
    // The RIFF size counts what follows its own eight bytes: 4 for "WAVE", 24 for the format chunk
    // and 8 for the data chunk's header make 36. With 96000 stated bytes the field holds 96036.
    put32(36 + statedBytes);
    wav.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(channels);
    put32(rate);
    // Bytes per second, then bytes per sample frame, both derived from the arguments so that an
    // absurd header still agrees with itself. For 1000 channels at 16000 Hz they are 32,000,000
    // and 2000.
    put32(rate * channels * 2);
    put16(quint16(channels * 2));
    put16(16);
    wav.append("data");
    put32(statedBytes);
    wav.append(QByteArray(actualBytes, '\0'));
    return wav;
}

/// A 16-bit mono FLAC whose stream header states 16 kHz and whose frames (4096 samples of one constant value
/// each) state `frameRates`, one frame each: a frame may name its own rate.
QByteArray flacWithFrameRates(const QList<quint16>& frameRates) {
    // FLAC's header checksum: polynomial 0x07, starting at zero, highest bit first. A decoder can
    // drop a frame whose checksum is wrong, and then the rate stated in it would not be tested.
    const auto crc8 = [](const QByteArray& bytes) {
        quint8 crc = 0;
        for (const char byte : bytes) {
            crc ^= quint8(byte);
            for (int bit = 0; bit < 8; ++bit)
                crc = quint8(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
        }
        return crc;
    };
    // FLAC's frame checksum works the same way on 16 bits with polynomial 0x8005, so each byte
    // enters at the top of the register.
    const auto crc16 = [](const QByteArray& bytes) {
        quint16 crc = 0;
        for (const char byte : bytes) {
            crc ^= quint16(quint8(byte) << 8);
            for (int bit = 0; bit < 8; ++bit)
                crc = quint16(crc & 0x8000 ? (crc << 1) ^ 0x8005 : crc << 1);
        }
        return crc;
    };
    const auto bigEndian16 = [](quint16 value) {
        const quint16 big = qToBigEndian(value);
        return QByteArray(reinterpret_cast<const char*>(&big), 2);
    };
    constexpr quint16 blockSize = 4096;
    QByteArray flac("fLaC");
    // The length is passed explicitly because the literal contains zero bytes, and an append
    // without it would stop at the first one.
    flac.append("\x80\x00\x00\x22", 4); // the last metadata block: STREAMINFO, 34 bytes
    // Smallest and largest block size are equal, which marks a stream of fixed block size. These 4
    // bytes, 6 for frame sizes, 8 for the format and 16 for the checksum add up to the 34 stated
    // above.
    flac.append(bigEndian16(blockSize) + bigEndian16(blockSize));
    flac.append(6, '\0');                                                    // frame sizes unknown
    // Packs 20 bits of rate, 3 of channels minus one, 5 of sample bits minus one and 36 of total
    // length into 64 bits. Mono and the unknown length are both stored as zero. The loop below
    // writes the highest byte first, giving 03 E8 00 F0 00 00 00 00.
    const quint64 format = (quint64(16000) << 44) | (quint64(16 - 1) << 36); // mono, 16 bits, length unknown
    for (int shift = 56; shift >= 0; shift -= 8)
        flac.append(char((format >> shift) & 0xFF));
    flac.append(16, '\0'); // no checksum
    // Each pass builds one complete frame of 15 bytes. The order matters, because both checksums
    // cover what has been appended before them.
    for (qsizetype index = 0; index < frameRates.size(); ++index) {
        // Fixed block size stated in 16 bits, rate in hertz in 16 bits, mono, 16-bit samples.
        QByteArray frame("\xFF\xF8\x7D\x08", 4);
        frame.append(char(index)); // frame number, one byte below 128
        // The block size is stored minus one, so 4096 becomes 4095, and it has to precede the
        // rate. The rate is the value under test and may differ from the 16 kHz in the stream
        // header.
        frame.append(bigEndian16(blockSize - 1) + bigEndian16(frameRates.at(index)));
        // Covers the ten-byte header only, so it is computed before the subframe is added.
        frame.append(char(crc8(frame)));
        frame.append('\0'); // a constant subframe
        // The single sample value that the decoder repeats for the whole block, which is how 4096
        // samples fit in two bytes.
        frame.append(bigEndian16(1000));
        // Covers the whole frame, including the header checksum. The mono subframe ends on a byte
        // boundary, so no padding bits are needed before it.
        frame.append(bigEndian16(crc16(frame)));
        flac.append(frame);
    }
    return flac;
}

} // namespace

// Holds the fixtures that the slots share. Slots that create files use names of their own in the
// one folder, and "missing.wav" must stay unused because a row depends on its absence.
class TestAudioFileDecoder : public QObject {
    Q_OBJECT

private:
    // Deletes the folder and everything the tests wrote in it when the test object is destroyed.
    QTemporaryDir m_folder;
    std::vector<float> m_reference; // the spoken sentence, read independently of the decoder

    QString path(const QString& name) const { return m_folder.filePath(name); }

private Q_SLOTS:
    // Qt Test calls this once before the other slots and runs none of them if it fails, so they
    // can rely on every fixture being there. It needs ffmpeg on the search path, with the encoders
    // listed below.
    void initTestCase() {
        QVERIFY(m_folder.isValid());
        QVERIFY(test::SpeechSamples::writeWav(path("speech.wav"),
                                              QStringLiteral("The patient reports chest pain since Tuesday.")));
        m_reference = test::SpeechSamples::readWav(path("speech.wav"));
        // More than 16000 samples means more than one second at 16 kHz. The row that decodes this
        // recording with a bound of 1.0 second depends on that.
        QVERIFY(m_reference.size() > 16000);

        // Each entry holds ffmpeg's output options followed by the output file name, which has to
        // come last. The pan filter copies the mono voice to both channels, or in the final entry
        // to the left one alone, leaving the right silent.
        QList<QStringList> conversions{
            {"-c:a", "flac", "speech.flac"},
            {"-c:a", "libmp3lame", "-b:a", "64k", "speech.mp3"},
            {"-c:a", "aac", "-b:a", "64k", "speech.m4a"},
            {"-c:a", "libopus", "-b:a", "32k", "speech.opus.ogg"},
            {"-c:a", "libvorbis", "speech.vorbis.ogg"},
            {"-af", "pan=stereo|c0=c0|c1=c0", "-ar", "44100", "speech-stereo-44k.wav"},
            {"-af", "pan=stereo|c0=c0", "-ar", "48000", "-c:a", "pcm_f32le", "speech-left-only-48k-float.wav"},
        };
        // Two recordings of different rates and channel counts, one after the other in a single stream.
        conversions.append({"-af", "pan=stereo|c0=c0|c1=c0", "-ar", "44100", "-c:a", "libmp3lame", "-write_xing", "0",
                            "-id3v2_version", "0", "part-stereo-44k.mp3"});
        // Both parts leave out the Xing header and the ID3v2 tag. Otherwise the joined file would
        // carry a tag or an information frame in its middle, and the first part's header would
        // describe only that part's length.
        conversions.append(
            {"-ar", "22050", "-c:a", "libmp3lame", "-write_xing", "0", "-id3v2_version", "0", "part-mono-22k.mp3"});
        // Iterates over copies, because takeLast removes the file name from the list. What remains
        // is exactly the options to place between input and output.
        for (QStringList conversion : conversions) {
            const QString output = path(conversion.takeLast());
            const QString failure = runTool(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error",
                                                                                  "-y", "-i", path("speech.wav")} +
                                                                          conversion + QStringList{output});
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }
        QVERIFY(writeFile(path("concatenated.mp3"),
                          readFile(path("part-stereo-44k.mp3")) + readFile(path("part-mono-22k.mp3"))));
    }

    void decodesEveryCommonFormat_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<float>("gain"); // of the mono mix against the spoken sentence
        for (const char* name : {"speech.wav", "speech.flac", "speech.mp3", "speech.m4a", "speech.opus.ogg",
                                 "speech.vorbis.ogg", "speech-stereo-44k.wav"})
            QTest::newRow(name) << QString::fromLatin1(name) << 1.0f;
        // Mono is the mean of the channels: speech on one channel of two comes out at half its level.
        QTest::newRow("speech-left-only-48k-float.wav") << QStringLiteral("speech-left-only-48k-float.wav") << 0.5f;
    }
    // Checks duration, shape and level separately, so a failure shows which of them went wrong.
    void decodesEveryCommonFormat() {
        QFETCH(QString, name);
        QFETCH(float, gain);
        const Result<DecodedAudio> decoded = AudioFileDecoder::decode(path(name));
        // QVERIFY2's message argument can be evaluated even when the check passes, so the
        // condition keeps error() from being called on a successful result.
        QVERIFY2(decoded.ok(), qPrintable(decoded.ok() ? QString() : decoded.error().message));
        const DecodedAudio& audio = decoded.value();

        const double expected = double(m_reference.size()) / AudioFileDecoder::sampleRate;
        // The tolerance of 0.02 s is 320 samples at 16 kHz, one envelope window, which leaves room
        // for small codec and resampling differences at the ends.
        QVERIFY2(std::abs(audio.durationSeconds - expected) <= 0.02,
                 qPrintable(QStringLiteral("%1 s, expected %2 s").arg(audio.durationSeconds).arg(expected)));
        QCOMPARE(audio.durationSeconds, double(audio.samples.size()) / AudioFileDecoder::sampleRate);

        // Same energy in the same places: the envelopes match window by window, so nothing is shifted,
        // stretched, lost or doubled (a wrong rate or channel mix would break this).
        const std::vector<float> envelope = test::rmsEnvelope(audio.samples, envelopeWindow);
        const std::vector<float> reference = test::rmsEnvelope(m_reference, envelopeWindow);
        const double similarity = test::correlation(envelope, reference);
        QVERIFY2(similarity > 0.98, qPrintable(QString::number(similarity)));
        // The half-level row has to reach the same similarity as the others, so level is checked
        // here on the loudest window. If the reference peaks at 0.2, a gain of 0.5 expects 0.1 and
        // accepts values between 0.09 and 0.11.
        const float loudest = gain * *std::max_element(reference.begin(), reference.end());
        const float decodedLoudest = *std::max_element(envelope.begin(), envelope.end());
        QVERIFY2(std::abs(decodedLoudest - loudest) < 0.1f * loudest,
                 qPrintable(QStringLiteral("%1 vs %2").arg(decodedLoudest).arg(loudest)));
    }

    void unreadableFilesGiveAnErrorNamingTheFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // null: the file is not created
        const QByteArray wav = readFile(path("speech.wav"));
        const QByteArray m4a = readFile(path("speech.m4a"));
        QByteArray noise(4096, Qt::Uninitialized);
        // A fixed seed gives the same noise on every run. fillRange counts 32-bit words, so 4096
        // bytes are 1024 of them.
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        QTest::newRow("missing") << QStringLiteral("missing.wav") << QByteArray();
        // An array made from "" is empty but not null, so this file is created with no content,
        // while the row above leaves its file out.
        QTest::newRow("empty") << QStringLiteral("empty.wav") << QByteArray("");
        QTest::newRow("text named as mp3")
            << QStringLiteral("notes.mp3") << QByteArray("Not a recording, just words.\n").repeated(200);
        QTest::newRow("random bytes named as flac") << QStringLiteral("noise.flac") << noise;
        // Thirty bytes end inside the format chunk of a plain 44-byte PCM header, like the one
        // wavWithHeader builds.
        QTest::newRow("wav cut inside its header") << QStringLiteral("cut-header.wav") << wav.left(30);
        // ffmpeg by default writes an M4A's index after the audio data, so the first half has
        // sound but nothing that says how to read it.
        QTest::newRow("m4a cut in half") << QStringLiteral("cut-half.m4a") << m4a.left(m4a.size() / 2);
    }
    void unreadableFilesGiveAnErrorNamingTheFile() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        if (!content.isNull())
            QVERIFY(writeFile(path(name), content));
        const Result<DecodedAudio> decoded = AudioFileDecoder::decode(path(name));
        QVERIFY(!decoded.ok());
        // Callers can tell a bad file from a decode that was stopped on request.
        QVERIFY(!decoded.error().isCancellation());
        // The opening quote must stand directly before the name, so a message quoting the full
        // path would fail.
        QVERIFY2(decoded.error().message.contains(QStringLiteral("“%1”").arg(name)),
                 qPrintable(decoded.error().message));
    }

    void aFormatChangingPartWayIsConvertedPieceByPiece() {
        const Result<DecodedAudio> decoded = AudioFileDecoder::decode(path("concatenated.mp3"));
        QVERIFY2(decoded.ok(), qPrintable(decoded.ok() ? QString() : decoded.error().message));
        // Both recordings are there at their true length: nothing lost at the change, nothing at the wrong rate.
        std::vector<float> twice = m_reference;
        twice.insert(twice.end(), m_reference.begin(), m_reference.end());
        const double expected = double(twice.size()) / AudioFileDecoder::sampleRate;
        // Wider than for a single file, since each of the two MP3 parts brings its own encoder
        // delay and padding.
        QVERIFY2(std::abs(decoded.value().durationSeconds - expected) <= 0.15,
                 qPrintable(QStringLiteral("%1 s, expected %2 s").arg(decoded.value().durationSeconds).arg(expected)));
        // Each recording is there in its own place. An MP3 part starts after its encoder's delay and ends in
        // padding, so the second one is matched within a tenth of a second of where it should begin.
        const std::vector<float> envelope = test::rmsEnvelope(decoded.value().samples, envelopeWindow);
        const std::vector<float> reference = test::rmsEnvelope(m_reference, envelopeWindow);
        // Compares the reference with an equally long stretch of the decoded envelope starting at
        // the given window. A stretch that would run past the end scores 0.0 instead of reading
        // out of range.
        const auto similarityAt = [&](size_t offset) {
            if (offset + reference.size() > envelope.size())
                return 0.0;
            const std::vector<float> part(envelope.begin() + qsizetype(offset),
                                          envelope.begin() + qsizetype(offset + reference.size()));
            return test::correlation(part, reference);
        };
        double first = 0;
        double second = 0;
        // Tries shifts of 0 to 5 windows, or 0 to 100 ms, and keeps the best score for each half.
        // With a reference of 150 windows the second half is tried at 150 to 155; if the envelope
        // has 302, offsets from 153 on score 0.0.
        for (size_t lag = 0; lag <= 5; ++lag) {
            first = std::max(first, similarityAt(lag));
            second = std::max(second, similarityAt(reference.size() + lag));
        }
        QVERIFY2(first > 0.95 && second > 0.95, qPrintable(QStringLiteral("%1, %2").arg(first).arg(second)));
    }

    void implausibleOrTooLongFilesAreRefusedBeforeDecoding_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<double>("maxSeconds");
        QTest::addColumn<QString>("reason");
        const double fourHours = AudioFileDecoder::defaultMaxDurationSeconds;
        // 96,000 bytes are 48,000 samples, which at 1 Hz would last over thirteen hours. The row
        // still expects the format as the reason, not the length.
        QTest::newRow("a 1 Hz rate") << wavWithHeader(1, 1, 96'000, 96'000) << fourHours
                                     << QStringLiteral("its header states an impossible format");
        // At 2000 bytes per sample frame this is 32 frames, or 2 ms, so length cannot be what gets
        // it refused.
        QTest::newRow("a thousand channels") << wavWithHeader(16000, 1000, 64'000, 64'000) << fourHours
                                             << QStringLiteral("its header states an impossible format");
        QTest::newRow("a true recording over the bound")
            << readFile(path("speech.wav")) << 1.0 << QStringLiteral("it is longer than");
    }
    void implausibleOrTooLongFilesAreRefusedBeforeDecoding() {
        QFETCH(QByteArray, content);
        QFETCH(double, maxSeconds);
        QFETCH(QString, reason);
        QVERIFY(writeFile(path("bounded.wav"), content));
        QElapsedTimer clock;
        clock.start();
        const Result<DecodedAudio> decoded = AudioFileDecoder::decode(path("bounded.wav"), nullptr, maxSeconds);
        QVERIFY(!decoded.ok());
        const QString message = decoded.error().message;
        // Compares only the beginning, because the reason about length continues after the words
        // given in the row.
        QVERIFY2(message.startsWith(QStringLiteral("The audio file “bounded.wav” could not be read: ") + reason),
                 qPrintable(message));
        // A time limit stands in for "before decoding": a refusal that first worked through a long
        // stretched recording would be expected to exceed two seconds.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    }

    void aFrameStatingAnImpossibleRateIsRefused_data() {
        QTest::addColumn<QList<quint16>>("frameRates");
        QTest::addColumn<bool>("refused");
        // 4096 samples at 8 Hz would be stretched to 8.5 minutes of 16 kHz samples, each such frame.
        QTest::newRow("frames switching to 8 Hz") << QList<quint16>{16000, 16000, 8, 8, 8} << true;
        // Together with the next row this pins the boundary: 999 Hz is refused and 1000 Hz is
        // accepted.
        QTest::newRow("a frame just under the lowest rate") << QList<quint16>{16000, 999} << true;
        QTest::newRow("frames switching to the lowest rate") << QList<quint16>{16000, 1000} << false;
    }
    void aFrameStatingAnImpossibleRateIsRefused() {
        QFETCH(QList<quint16>, frameRates);
        QFETCH(bool, refused);
        QVERIFY(writeFile(path("frame-rates.flac"), flacWithFrameRates(frameRates)));
        const Result<DecodedAudio> decoded = AudioFileDecoder::decode(path("frame-rates.flac"));
        // For the accepted row a successful decode is all that is checked. Its two frames would
        // last 0.256 s and 4.096 s at their stated rates.
        if (!refused) {
            QVERIFY2(decoded.ok(), qPrintable(decoded.ok() ? QString() : decoded.error().message));
            return;
        }
        QVERIFY2(!decoded.ok(),
                 qPrintable(decoded.ok() ? QStringLiteral("%1 s").arg(decoded.value().durationSeconds) : QString()));
        QCOMPARE(decoded.error().message, QStringLiteral("The audio file “frame-rates.flac” could not be read: its "
                                                         "audio changes part-way to an impossible format."));
    }

    void aFolderOrPipeIsCalledWhatItIs_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("it is a folder, not an audio file");
        QTest::newRow("fifo") << QStringLiteral("fifo")
                              << QStringLiteral("it is not a regular file (a pipe, socket or device)");
    }
    // The path ends in ".wav" for both kinds, so the extension cannot give the answer. The pipe
    // has no writer, and an ordinary blocking open for reading would wait for one, so a decoder
    // that opened it before looking at its type could hang here.
    void aFolderOrPipeIsCalledWhatItIs() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString target = path(kind + QStringLiteral(".wav"));
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(target));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        const Result<DecodedAudio> decoded = AudioFileDecoder::decode(target);
        QVERIFY(!decoded.ok());
        QCOMPARE(decoded.error().message,
                 QStringLiteral("The audio file “%1.wav” could not be read: %2.").arg(kind, reason));
    }

    // Decodes the same file whole and in pieces and requires identical samples, not merely similar
    // ones. This holds only if cutting into pieces leaves conversion untouched at the boundaries.
    void piecesHoldTheWholeRecordingInOrder() {
        const Result<DecodedAudio> whole = AudioFileDecoder::decode(path("speech.flac"));
        QVERIFY(whole.ok());
        const size_t pieceSamples = 5000;
        std::vector<float> joined;
        std::vector<size_t> sizes;
        const Result<double> seconds = AudioFileDecoder::decodeInPieces(
            path("speech.flac"), pieceSamples, [&](const float* samples, size_t count) -> Result<void> {
                // Copies the samples during the call, so the test does not depend on the pointer
                // staying valid afterwards.
                joined.insert(joined.end(), samples, samples + count);
                sizes.push_back(count);
                // An empty result means success and lets decoding go on; the next test returns an
                // error here instead.
                return {};
            });
        QVERIFY(seconds.ok());
        QCOMPARE(seconds.value(), whole.value().durationSeconds);
        QVERIFY(joined == whole.value().samples);
        // Makes sure the recording was really split, and that the size loop below has at least two
        // pieces to look at.
        QVERIFY(sizes.size() > 2);
        // Pieces are handed over once they reach the size, a decoded frame's worth over it at most.
        for (size_t i = 0; i + 1 < sizes.size(); ++i)
            QVERIFY2(sizes[i] >= pieceSamples && sizes[i] < pieceSamples + 16000,
                     qPrintable(QString::number(sizes[i])));
    }

    void aRefusedPieceOrTheBoundStopsTheDecoding() {
        int pieces = 0;
        const Result<double> refused =
            AudioFileDecoder::decodeInPieces(path("speech.flac"), 4000, [&](const float*, size_t) {
                ++pieces;
                // The callback's own error must come back word for word, without the file name
                // that decoding errors carry, and the callback must not be called again after it.
                return Result<void>(Error::failure(QStringLiteral("the recogniser stopped")));
            });
        QVERIFY(!refused.ok());
        QCOMPARE(refused.error().message, QStringLiteral("the recogniser stopped"));
        QCOMPARE(pieces, 1);

        // Read in pieces, a recording over the bound is refused as too long all the same.
        const Result<double> tooLong = AudioFileDecoder::decodeInPieces(
            path("speech.flac"), 4000, [](const float*, size_t) { return Result<void>(); }, nullptr, 0.5);
        // The callback accepts every piece, so only the 0.5-second bound can end this decode.
        // isTooLong has to recognise that error and reject the callback's one, so callers need not
        // compare message texts.
        QVERIFY(!tooLong.ok());
        QVERIFY(AudioFileDecoder::isTooLong(tooLong.error()));
        QVERIFY(!AudioFileDecoder::isTooLong(refused.error()));
    }

    void aCancelledDecodeStops() {
        // Set before the decode starts, so the outcome does not depend on timing between threads.
        // The decoder receives its address, so the flag has to outlive the call.
        const std::atomic_bool cancelled{true};
        const Result<DecodedAudio> decoded = AudioFileDecoder::decode(path("speech.flac"), &cancelled);
        QVERIFY(!decoded.ok());
        QVERIFY(decoded.error().isCancellation());
    }
};

// Generates a main function with a core application and no GUI, so the tests run without a
// display. The moc include after it is needed because a Q_OBJECT class defined in a .cpp file has
// its meta-object code compiled in that same file.
QTEST_GUILESS_MAIN(TestAudioFileDecoder)
#include "TestAudioFileDecoder.moc"
