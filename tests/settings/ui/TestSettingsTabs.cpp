// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/LogsSettingsTab.h"
#include "settings/ui/MicrophoneSettingsTab.h"
#include "settings/ui/SettingsWindow.h"

#include "commands/TextReplacementStore.h"
#include "commands/VoiceCommandStore.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "session/SessionStore.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

class TestSettingsTabs : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;
    QString nextFile() { return m_dir.filePath(QString::number(++m_files) + QStringLiteral(".conf")); }

private Q_SLOTS:
    void initTestCase() { log::setPrintSinkForTesting([](const QString&) {}); }

    void windowOpensOnTheDictationTab() {
        Settings settings(nextFile());
        SessionStore session(settings);
        VoiceCommandStore commands(settings);
        TextReplacementStore replacements(settings);
        SettingsWindow window(session, settings, commands, replacements, [] { return QStringList{}; });
        QCOMPARE(window.tabs()->currentIndex(), 0);
        QCOMPARE(window.tabs()->tabText(0), QStringLiteral("Dictation"));
        QCOMPARE(window.tabs()->tabText(window.tabs()->count() - 1), QStringLiteral("Logs"));
        QCOMPARE(window.tabs()->tabText(window.tabs()->count() - 2), QStringLiteral("Replacements"));
        QVERIFY(window.minimumWidth() >= 840);
    }

    void logsListNewestFirstAndCopyOldestFirst() {
        Settings settings(nextFile());
        SessionStore session(settings);
        LogsSettingsTab tab(session);
        tab.show();
        auto* copyAll = tab.findChild<QPushButton*>("copyAll");
        auto* events = tab.findChild<QListWidget*>("events");
        QCOMPARE(tab.findChild<QLabel*>("eventCount")->text(), QStringLiteral("0 events"));
        QVERIFY(!copyAll->isEnabled());
        QVERIFY(!events->isVisible()); // "No Events Yet" stands in its place

        session.logDebugEvent(QStringLiteral("first"));
        session.logDebugEvent(QStringLiteral("second"));
        QCOMPARE(tab.findChild<QLabel*>("eventCount")->text(), QStringLiteral("2 events"));
        QVERIFY(events->isVisible());
        QVERIFY(events->item(0)->text().endsWith(QStringLiteral("second")));
        copyAll->click();
        const QStringList lines = QGuiApplication::clipboard()->text().split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].endsWith(QStringLiteral("  first")));
        QVERIFY(lines[1].endsWith(QStringLiteral("  second")));

        for (int i = 0; i < 45; ++i)
            session.logDebugEvent(QStringLiteral("line %1").arg(i));
        QCOMPARE(tab.findChild<QLabel*>("eventCount")->text(), QStringLiteral("40 events"));
        session.setTranscriptionStatus(QStringLiteral("Provider ready"));
        QCOMPARE(tab.findChild<QLabel*>("statusASR")->text(), QStringLiteral("Provider ready"));
    }

    void microphoneTabKeepsADisconnectedChoiceVisible() {
        Settings settings(nextFile());
        VoiceCommandStore commands(settings);
        QStringList devices{"FakeMic"};
        MicrophoneSettingsTab tab(settings, commands, [&] { return devices; });
        tab.show();
        auto* picker = tab.findChild<QComboBox*>("inputDevice");
        auto* warning = tab.findChild<QLabel*>("missingDeviceWarning");
        QCOMPARE(picker->currentText(), QStringLiteral("System default mic"));
        QVERIFY(!warning->isVisible());

        picker->setCurrentIndex(1);
        Q_EMIT picker->activated(1);
        QCOMPARE(settings.stringValue(SettingsKeys::microphoneDevice), QStringLiteral("FakeMic"));

        devices.clear(); // unplugged
        tab.reloadDevices();
        QCOMPARE(picker->currentText(), QStringLiteral("FakeMic (not connected)"));
        QVERIFY(warning->isVisible());

        tab.findChild<QCheckBox*>("autoEnhance")->setChecked(true);
        QVERIFY(settings.boolValue(SettingsKeys::autoEnhanceOnStop, false));
    }

    void stopPhraseIsStoredTrimmedAndNeverEmpty() {
        Settings settings(nextFile());
        VoiceCommandStore commands(settings);
        MicrophoneSettingsTab tab(settings, commands, [] { return QStringList{}; });
        auto* phrase = tab.findChild<QLineEdit*>("phrase");
        QCOMPARE(phrase->text(), QStringLiteral("stop dictation"));
        phrase->setText(QStringLiteral("  that's all  "));
        tab.commitPhrase();
        QCOMPARE(commands.items().first().phrase, QStringLiteral("that's all"));
        phrase->clear();
        tab.commitPhrase();
        QCOMPARE(phrase->text(), QStringLiteral("that's all"));
        QCOMPARE(commands.items().first().phrase, QStringLiteral("that's all"));
        tab.findChild<QPushButton*>("resetCommand")->click();
        QCOMPARE(phrase->text(), QStringLiteral("stop dictation"));
        QCOMPARE(commands.items().first().phrase, QStringLiteral("stop dictation"));
        tab.findChild<QCheckBox*>("commandEnabled")->setChecked(false);
        QVERIFY(!phrase->isEnabled());
        QVERIFY(!commands.items().first().enabled);
    }
};

QTEST_MAIN(TestSettingsTabs)
#include "TestSettingsTabs.moc"
