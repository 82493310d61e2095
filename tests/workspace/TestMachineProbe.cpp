// SPDX-License-Identifier: GPL-3.0-or-later
// Beside the virtual microphone "FakeMic" of scripts/with-test-services (the first input, so the default one),
// this test attaches a second input, "DeskMic", to the same sound server for as long as it runs.
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "platform/AudioInputEngine.h"
#include "speech/AudioCapture.h"
#include "speech/AudioInputDevices.h"
#include "workspace/MachineProbe.h"

#include <QMediaDevices>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

namespace {

const QString secondMicrophone = QStringLiteral("DeskMic");

bool isAttached(const QString& name) {
    const QList<AudioInputDevices::Device> devices = AudioInputDevices::list();
    return std::any_of(devices.cbegin(), devices.cend(),
                       [&](const AudioInputDevices::Device& device) { return device.name == name; });
}

} // namespace

class TestMachineProbe : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    QString m_module; ///< the sound server's index of the second input

private Q_SLOTS:
    void initTestCase() {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"),
                    {QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                     QStringLiteral("master=micsink.monitor"), QStringLiteral("source_name=deskmic"),
                     QStringLiteral("channels=1"), QStringLiteral("source_properties=device.description=DeskMic")});
        QVERIFY2(pactl.waitForFinished(10'000) && pactl.exitCode() == 0,
                 "no second input: run the tests under scripts/with-test-services");
        m_module = QString::fromLatin1(pactl.readAllStandardOutput()).trimmed();
        QTRY_VERIFY_WITH_TIMEOUT(isAttached(secondMicrophone), 10'000);
        QVERIFY(QMediaDevices::defaultAudioInput().description() != secondMicrophone);
    }

    void cleanupTestCase() {
        if (!m_module.isEmpty())
            QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), m_module});
    }

    // The diagnostics' "Mic" names the input a recording opens: the one chosen in Settings, not the system's
    // default one, unless the chosen one is not attached.
    void theMicrophoneIsTheOneThatRecords_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("shown");
        const QString fallback = QMediaDevices::defaultAudioInput().description();
        QTest::newRow("none chosen") << QString() << fallback;
        QTest::newRow("another than the default") << secondMicrophone << secondMicrophone;
        QTest::newRow("chosen, not attached") << QStringLiteral("Headset (unplugged)") << fallback;
    }
    void theMicrophoneIsTheOneThatRecords() {
        QFETCH(QString, chosen);
        QFETCH(QString, shown);
        Settings settings(m_folder.filePath(QStringLiteral("settings.ini")));
        settings.setValue(SettingsKeys::microphoneDevice, chosen);
        QCOMPARE(MachineProbe::read(settings).microphone, std::optional<QString>(shown));

        AudioCapture capture(AudioInputEngine::createDefault(), settings);
        const Result<void> started = capture.start({}, {});
        QVERIFY2(started.ok(), qPrintable(started.error().detail));
        capture.stop();
        QCOMPARE(capture.deviceName(), std::optional<QString>(shown));
    }
};

QTEST_GUILESS_MAIN(TestMachineProbe)
#include "TestMachineProbe.moc"
