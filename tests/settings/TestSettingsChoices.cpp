// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/DebugLogText.h"
#include "settings/DictationFontDesign.h"
#include "settings/MicrophoneChoices.h"

#include <QTest>

using namespace vantrel;
using Row = MicrophoneChoices::Row;
// Registers the row type for QVariant; with it, Qt can also carry the QList<Row> column used
// below.
Q_DECLARE_METATYPE(MicrophoneChoices::Row)

/// The stored choices of the settings window: font design, microphone rows and the copied debug log.
class TestSettingsChoices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fontDesignFromStoredText_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("design"); // -1: no case
        QTest::newRow("serif") << "serif" << int(DictationFontDesign::serif);
        QTest::newRow("monospaced") << "monospaced" << int(DictationFontDesign::monospaced);
        // Matching is case-sensitive, so "Serif" is treated like unknown text and leads to the
        // system design.
        QTest::newRow("wrong case") << "Serif" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("other") << "comic" << -1;
    }
    void fontDesignFromStoredText() {
        QFETCH(QString, stored);
        QFETCH(int, design);
        const std::optional<DictationFontDesign> parsed = dictationFontDesignFromRawValue(stored);
        QCOMPARE(parsed ? int(*parsed) : -1, design);
        // The dereference is evaluated only when design is 0 or more, and the comparison above has
        // by then shown that parsed holds a value.
        QCOMPARE(dictationFontDesignOrSystem(stored), design < 0 ? DictationFontDesign::system : *parsed);
        // Writing a parsed design back must give the same text, or saving would change the stored
        // setting.
        if (parsed)
            QCOMPARE(rawValue(*parsed), stored);
    }

    void microphoneRows_data() {
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QList<Row>>("rows");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("missing");
        // The first row in every case: a label paired with an empty stored value. That is why an
        // empty setting selects row 0.
        const Row system{"System default mic", ""};
        QTest::newRow("nothing stored") << QStringList{"FakeMic"} << "" << QList<Row>{system, {"FakeMic", "FakeMic"}}
                                        << 0 << false;
        // Rows count from the system row: system 0, "A" 1, "FakeMic" 2, so the selection is 2.
        QTest::newRow("stored and connected") << QStringList{"A", "FakeMic"} << "FakeMic"
                                              << QList<Row>{system, {"A", "A"}, {"FakeMic", "FakeMic"}} << 2 << false;
        // A stored device that is absent gets an extra row at the end. Only its label carries
        // "(not connected)"; its value stays "USB", so keeping that row selected keeps the
        // setting.
        QTest::newRow("stored, not connected")
            << QStringList{"A"} << "USB" << QList<Row>{system, {"A", "A"}, {"USB (not connected)", "USB"}} << 2 << true;
        QTest::newRow("empty list") << QStringList{} << "USB" << QList<Row>{system, {"USB (not connected)", "USB"}} << 1
                                    << true;
        // "usb" does not stand in for "USB": names differing only in case are different devices,
        // and the stored one counts as missing.
        QTest::newRow("exact comparison")
            << QStringList{"usb"} << "USB" << QList<Row>{system, {"usb", "usb"}, {"USB (not connected)", "USB"}} << 2
            << true;
        // Duplicate names are not merged, and the selection falls on the first match, row 1 rather
        // than row 2.
        QTest::newRow("same name twice") << QStringList{"Mic", "Mic"} << "Mic"
                                         << QList<Row>{system, {"Mic", "Mic"}, {"Mic", "Mic"}} << 1 << false;
    }
    void microphoneRows() {
        QFETCH(QStringList, devices);
        QFETCH(QString, stored);
        QFETCH(QList<Row>, rows);
        QFETCH(int, selected);
        QFETCH(bool, missing);
        const MicrophoneChoices choices(devices, stored);
        QCOMPARE(choices.rows(), rows);
        QCOMPARE(choices.selectedRow(), selected);
        QCOMPARE(choices.savedDeviceMissing(), missing);
    }

    void copiedLogRunsOldestFirstWithMessagesUnchanged() {
        // The time is local and the checks look only at minutes and seconds, so they do not depend
        // on how the hour is written.
        const QDateTime early = QDateTime(QDate(2026, 1, 2), QTime(9, 5, 7));
        // 61 seconds after 09:05:07 is 09:06:08, which changes both the minutes and the seconds
        // checked below.
        const QList<DebugEvent> events{{QUuid::createUuid(), early, QStringLiteral("first")},
                                       {QUuid::createUuid(), early.addSecs(61), QStringLiteral("two\nlines")}};
        const QString text = DebugLogText::copiedText(events);
        const QStringList lines = text.split(QLatin1Char('\n'));
        // Two events give three lines because the second message contains a line break of its own.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].endsWith(QStringLiteral("  first")));
        QVERIFY(lines[0].contains(QStringLiteral("05:07")));
        QVERIFY(lines[1].contains(QStringLiteral("06:08")));
        QVERIFY(lines[1].endsWith(QStringLiteral("  two")));
        // The continuation line carries no time and no indent; the message is copied exactly as
        // logged.
        QCOMPARE(lines[2], QStringLiteral("lines"));
        QVERIFY(!text.endsWith(QLatin1Char('\n')));
        // No events give an empty text rather than a heading or a lone line break.
        QCOMPARE(DebugLogText::copiedText({}), QString());
    }
};

QTEST_GUILESS_MAIN(TestSettingsChoices)
#include "TestSettingsChoices.moc"
