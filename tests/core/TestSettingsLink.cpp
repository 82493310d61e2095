// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SettingsLink.h"

#include <QTest>

using namespace vantrel;

// Checks how messages that point at a Settings tab are read and reworded. One test extracts the
// tab's name from the text; the other rewrites a message for display inside Integrations. Qt Test
// fills each table from the _data slot, then runs the slot of the same name once per row.
class TestSettingsLink : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theTabAMessageNamesIsFound_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("tab");
        QTest::newRow("key missing") << "No OpenRouter API key set. Add one in Settings \u25B8 LLM to enable AI."
                                     << "LLM";
        QTest::newRow("at the end") << "Connect in Settings \u25B8 Integrations."
                                    << "Integrations";
        // The name ends before the closing bracket: "Profile", not "Profile)".
        QTest::newRow("in brackets") << "set your profile (Settings \u25B8 Profile)"
                                     << "Profile";
        QTest::newRow("no tab") << "Connect your account in Settings to search." << QString();
        QTest::newRow("nothing") << QString() << QString();
    }

    void theTabAMessageNamesIsFound() {
        QFETCH(QString, message);
        QFETCH(QString, tab);
        // An absent tab becomes an empty string here, so the rows without a tab can share the
        // column with the others.
        QCOMPARE(settingsTabNamedIn(message).value_or(QString()), tab);
    }

    void aMessageShownInItsOwnTabSaysHere_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // The whole phrase "in Settings ▸ Integrations" gives way to "here", and the full stop
        // after it stays.
        QTest::newRow("its own tab") << "Not connected. Connect in Settings \u25B8 Integrations."
                                     << "Not connected. Connect here.";
        QTest::newRow("another tab") << "Turn off redaction in Settings \u25B8 Privacy."
                                     << "Turn off redaction in Settings \u25B8 Privacy.";
        QTest::newRow("no tab") << "The key was saved."
                                << "The key was saved.";
    }

    void aMessageShownInItsOwnTabSaysHere() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(asShownInTab(message, QStringLiteral("Integrations")), shown);
    }
};

QTEST_GUILESS_MAIN(TestSettingsLink)
#include "TestSettingsLink.moc"
