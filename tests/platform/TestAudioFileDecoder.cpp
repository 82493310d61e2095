// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/AudioFileDecoder.h"

#include "support/AudioEnvelope.h"
#include "support/SpeechSamples.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

namespace {

constexpr size_t envelopeWindow = 320; // 20 ms at 16 kHz

QString runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll());
    return {};
}

bool writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestAudioFileDecoder : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    std::vector<float> m_reference; // the spoken sentence, read independently of the decoder

    QString path(const QString& name) const { return m_folder.filePath(name); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_folder.isValid());
        QVERIFY(test::SpeechSamples::writeWav(path("speech.wav"),
                                              QStringLiteral("The patient reports chest pain since Tuesday.")));
        m_reference = test::SpeechSamples::readWav(path("speech.wav"));
        QVERIFY(m_reference.size() > 16000);

        const QList<QStringList> conversions{
            {"-c:a", "flac", "speech.flac"},
            {"-c:a", "libmp3lame", "-b:a", "64k", "speech.mp3"},
            {"-c:a", "aac", "-b:a", "64k", "speech.m4a"},
            {"-c:a", "libopus", "-b:a", "32k", "speech.opus.ogg"},
            {"-c:a", "libvorbis", "speech.vorbis.ogg"},
            {"-af", "pan=stereo|c0=c0|c1=c0", "-ar", "44100", "speech-stereo-44k.wav"},
            {"-af", "pan=stereo|c0=c0", "-ar", "48000", "-c:a", "pcm_f32le", "speech-left-only-48k-float.wav"},
        };
        for (QStringList conversion : conversions) {
            const QString output = path(conversion.takeLast());
            const QString failure = runTool(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error",
                                                                                  "-y", "-i", path("speech.wav")} +
                                                                          conversion + QStringList{output});
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }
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
    void decodesEveryCommonFormat() {
        QFETCH(QString, name);
        QFETCH(float, gain);
        const Result<DecodedAudio> decoded = AudioFileDecoder::decode(path(name));
        QVERIFY2(decoded.ok(), qPrintable(decoded.ok() ? QString() : decoded.error().message));
        const DecodedAudio& audio = decoded.value();

        const double expected = double(m_reference.size()) / AudioFileDecoder::sampleRate;
        QVERIFY2(std::abs(audio.durationSeconds - expected) <= 0.02,
                 qPrintable(QStringLiteral("%1 s, expected %2 s").arg(audio.durationSeconds).arg(expected)));
        QCOMPARE(audio.durationSeconds, double(audio.samples.size()) / AudioFileDecoder::sampleRate);

        // Same energy in the same places: the envelopes match window by window, so nothing is shifted,
        // stretched, lost or doubled (a wrong rate or channel mix would break this).
        const std::vector<float> envelope = test::rmsEnvelope(audio.samples, envelopeWindow);
        const std::vector<float> reference = test::rmsEnvelope(m_reference, envelopeWindow);
        const double similarity = test::correlation(envelope, reference);
        QVERIFY2(similarity > 0.98, qPrintable(QString::number(similarity)));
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
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        QTest::newRow("missing") << QStringLiteral("missing.wav") << QByteArray();
        QTest::newRow("empty") << QStringLiteral("empty.wav") << QByteArray("");
        QTest::newRow("text named as mp3") << QStringLiteral("notes.mp3")
                                           << QByteArray("Not a recording, just words.\n").repeated(200);
        QTest::newRow("random bytes named as flac") << QStringLiteral("noise.flac") << noise;
        QTest::newRow("wav cut inside its header") << QStringLiteral("cut-header.wav") << wav.left(30);
        QTest::newRow("m4a cut in half") << QStringLiteral("cut-half.m4a") << m4a.left(m4a.size() / 2);
    }
    void unreadableFilesGiveAnErrorNamingTheFile() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        if (!content.isNull())
            QVERIFY(writeFile(path(name), content));
        const Result<DecodedAudio> decoded = AudioFileDecoder::decode(path(name));
        QVERIFY(!decoded.ok());
        QVERIFY(!decoded.error().isCancellation());
        QVERIFY2(decoded.error().message.contains(QStringLiteral("“%1”").arg(name)),
                 qPrintable(decoded.error().message));
    }

    void aCancelledDecodeStops() {
        const std::atomic_bool cancelled{true};
        const Result<DecodedAudio> decoded = AudioFileDecoder::decode(path("speech.flac"), &cancelled);
        QVERIFY(!decoded.ok());
        QVERIFY(decoded.error().isCancellation());
    }
};

QTEST_GUILESS_MAIN(TestAudioFileDecoder)
#include "TestAudioFileDecoder.moc"
