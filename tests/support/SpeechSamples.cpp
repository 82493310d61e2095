// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/SpeechSamples.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace vantrel::test {

// Runs espeak-ng and blocks until it ends. A program that cannot start, a run over 30 seconds, a
// crash and a non-zero exit code all give false.
bool SpeechSamples::writeWav(const QString& path, const QString& text, const QString& voice) {
    QProcess espeak;
    espeak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), voice, QStringLiteral("-w"), path, text});
    return espeak.waitForFinished(30000) && espeak.exitStatus() == QProcess::NormalExit && espeak.exitCode() == 0;
}

bool SpeechSamples::writeSilenceWav(const QString& path, double seconds) {
    // The sample count is cut to a whole number, so 0.5 seconds gives 8000 zeros; `seconds` must
    // not be negative.
    return writeSamplesWav(path, std::vector<float>(size_t(seconds * sampleRate), 0.0f));
}

bool SpeechSamples::writeSamplesWav(const QString& path, const std::vector<float>& samples) {
    const quint32 dataBytes = quint32(samples.size()) * 2;
    QByteArray header("RIFF");
    auto put32 = [&header](quint32 value) { header.append(reinterpret_cast<const char*>(&value), 4); };
    auto put16 = [&header](quint16 value) { header.append(reinterpret_cast<const char*>(&value), 2); };
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36. One second of audio gives 32036.
    put32(36 + dataBytes);
    header.append("WAVEfmt ");
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(sampleRate);
    put32(sampleRate * 2);
    put16(2);
    put16(16);
    header.append("data");
    put32(dataBytes);
    QByteArray data(qsizetype(dataBytes), Qt::Uninitialized);
    // Clamping comes before the cast, since a sample of 1.5 would not fit in 16 bits; 1.0 becomes
    // 32767 and -1.0 becomes -32767.
    for (size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian<qint16>(qint16(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f)),
                                data.data() + 2 * i);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(header) == header.size() && file.write(data) == data.size();
}

std::vector<float> SpeechSamples::speak(const QString& text, const QString& voice) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("speech.wav"));
    return writeWav(path, text, voice) ? readWav(path) : std::vector<float>();
}

std::vector<float> SpeechSamples::readWav(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    if (data.size() < 12 || !data.startsWith("RIFF") || data.mid(8, 4) != "WAVE")
        return {};
    // Zeros mean no format chunk has been read yet, so a data chunk that comes before it is
    // skipped like an unknown one.
    int channels = 0, rate = 0, bits = 0;
    for (qsizetype chunk = 12; chunk + 8 <= data.size();) {
        const QByteArray id = data.mid(chunk, 4);
        // espeak-ng writes a streaming header whose data size may be 0xFFFFFFFF: the data runs to the end.
        const qsizetype size =
            std::min<qsizetype>(qFromLittleEndian<quint32>(data.constData() + chunk + 4), data.size() - chunk - 8);
        const char* body = data.constData() + chunk + 8;
        if (id == "fmt " && size >= 16) {
            channels = qFromLittleEndian<quint16>(body + 2);
            rate = int(qFromLittleEndian<quint32>(body + 4));
            bits = qFromLittleEndian<quint16>(body + 14);
        } else if (id == "data" && channels == 1 && bits == 16 && rate > 0) {
            const qsizetype frames = size / 2;
            // Source frames per output sample: a 22050 Hz file gives 1.378125, so the second
            // output sample blends frames 1 and 2 with weight 0.378 on the latter.
            const double step = double(rate) / sampleRate;
            std::vector<float> samples;
            // Stopping before the last frame keeps index + 1 inside the data; with fewer than two
            // frames the result is empty.
            for (double position = 0; position < double(frames - 1); position += step) {
                const auto index = qsizetype(position);
                const float a = qFromLittleEndian<qint16>(body + 2 * index) / 32768.0f;
                const float b = qFromLittleEndian<qint16>(body + 2 * (index + 1)) / 32768.0f;
                samples.push_back(a + (b - a) * float(position - double(index)));
            }
            return samples;
        }
        // RIFF chunks are padded to even length: a 5-byte body moves on by 14.
        chunk += 8 + size + (size & 1);
    }
    return {};
}

// Voices repeat in order, so with two voices the third line gets the first again; `voices` must
// not be empty if there are lines.
SpeechSamples::Dialogue SpeechSamples::dialogue(const QStringList& lines, const QStringList& voices) {
    Dialogue result;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::vector<float> speech = speak(lines[i], voices[i % voices.size()]);
        const double start = double(result.audio.size()) / sampleRate;
        result.audio.insert(result.audio.end(), speech.begin(), speech.end());
        // The end is taken before the pause is added: a first line of 32000 samples gives 0 to
        // 2.0, and the next starts at 2.5. A line that failed to speak gets a turn of zero length.
        result.turns.append({start, double(result.audio.size()) / sampleRate});
        result.audio.insert(result.audio.end(), sampleRate / 2, 0.0f);
    }
    return result;
}

} // namespace vantrel::test
