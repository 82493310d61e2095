// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/VoiceCommandStore.h"
#include "core/Settings.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

using Match = std::optional<TrailingCommandMatch>;
Q_DECLARE_METATYPE(Match)

class TestVoiceCommandStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_file = 0;
    QString nextPath() { return m_dir.filePath(QStringLiteral("s%1.conf").arg(++m_file)); }

private Q_SLOTS:
    void matchesOnlyATrailingPhrase_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Match>("expected");
        auto match = [](const char* before) {
            return Match(TrailingCommandMatch{QStringLiteral("stop dictation"), QString::fromUtf8(before)});
        };
        QTest::newRow("sentence then command")
            << QStringLiteral("Patient reviewed today. Stop dictation.") << match("Patient reviewed today.");
        QTest::newRow("shouted alone") << QStringLiteral("STOP DICTATION!!") << match("");
        QTest::newRow("blanks and ellipsis") << QStringLiteral("  stop dictation ... ") << match("");
        QTest::newRow("space question mark") << QStringLiteral("stop dictation ?") << match("");
        QTest::newRow("comma before") << QStringLiteral("Well,stop dictation") << match("Well,");
        QTest::newRow("letter before") << QStringLiteral("nonstop dictation") << Match();
        QTest::newRow("not at the end") << QStringLiteral("stop dictation please") << Match();
        QTest::newRow("only punctuation") << QStringLiteral(" ... !? ") << Match();
        QTest::newRow("empty") << QString() << Match();
        QTest::newRow("non-BMP text before")
            << QStringLiteral("Dose \U0001F48A stop dictation") << match("Dose \U0001F48A");
    }
    void matchesOnlyATrailingPhrase() {
        QFETCH(QString, text);
        QFETCH(Match, expected);
        QCOMPARE(VoiceCommandStore::matchTrailingCommand(text, {VoiceCommand::defaultStop()}), expected);
    }

    void skipsCommandsThatCannotMatch_data() {
        QTest::addColumn<VoiceCommand>("command");
        QTest::addColumn<bool>("matches");
        VoiceCommand disabled = VoiceCommand::defaultStop();
        disabled.enabled = false;
        VoiceCommand blank = VoiceCommand::defaultStop();
        blank.phrase = QStringLiteral("   ");
        VoiceCommand punctuated = VoiceCommand::defaultStop();
        punctuated.phrase = QStringLiteral("stop.");
        VoiceCommand padded = VoiceCommand::defaultStop();
        padded.phrase = QStringLiteral("  end note ");
        QTest::newRow("disabled") << disabled << false;
        QTest::newRow("blank phrase") << blank << false;
        QTest::newRow("phrase ending in punctuation") << punctuated << false;
        QTest::newRow("padded custom phrase") << padded << true;
    }
    void skipsCommandsThatCannotMatch() {
        QFETCH(VoiceCommand, command);
        QFETCH(bool, matches);
        const QString text = command.phrase.trimmed() == u"end note" ? QStringLiteral("Done. End note.")
                                                                     : QStringLiteral("Done. stop dictation. stop.");
        const Match result = VoiceCommandStore::matchTrailingCommand(text, {command});
        QCOMPARE(result.has_value(), matches);
        if (matches)
            QCOMPARE(*result, (TrailingCommandMatch{QStringLiteral("end note"), QStringLiteral("Done.")}));
    }

    void loadKeepsOneCommand_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("phrase");
        QTest::newRow("absent") << QString() << QStringLiteral("stop dictation");
        QTest::newRow("empty array") << QStringLiteral("[]") << QStringLiteral("stop dictation");
        QTest::newRow("corrupt") << QStringLiteral("[{") << QStringLiteral("stop dictation");
        QTest::newRow("unknown action") << QStringLiteral(
                                               R"([{"action":"pause","label":"L","phrase":"p","enabled":true}])")
                                        << QStringLiteral("stop dictation");
        QTest::newRow("missing key") << QStringLiteral(R"([{"action":"stop","label":"L","phrase":"p"}])")
                                     << QStringLiteral("stop dictation");
        QTest::newRow("first of several")
            << QStringLiteral(R"([{"action":"stop","label":"L","phrase":"end note","enabled":false},)"
                              R"({"action":"stop","label":"M","phrase":"other","enabled":true}])")
            << QStringLiteral("end note");
    }
    void loadKeepsOneCommand() {
        QFETCH(QString, stored);
        QFETCH(QString, phrase);
        Settings settings(nextPath());
        if (!stored.isNull())
            settings.setValue(SettingsKeys::voiceCommands, stored);
        VoiceCommandStore store(settings);
        QCOMPARE(store.items().size(), 1);
        QCOMPARE(store.items().first().phrase, phrase);
        // Loading writes nothing back.
        QCOMPARE(settings.optionalString(SettingsKeys::voiceCommands),
                 stored.isNull() ? std::nullopt : std::optional(stored));
    }

    void changesNotifyAndSurviveReload() {
        const QString path = nextPath();
        Settings settings(path);
        {
            VoiceCommandStore store(settings);
            QSignalSpy spy(&store, &VoiceCommandStore::itemsChanged);
            store.setPhrase(QStringLiteral("stop dictation")); // unchanged still notifies and saves
            QCOMPARE(spy.count(), 1);
            QVERIFY(settings.contains(SettingsKeys::voiceCommands));
            store.setPhrase(QStringLiteral("end note"));
            store.setEnabled(false);
            QCOMPARE(spy.count(), 3);
        }
        VoiceCommandStore reloaded(settings);
        QCOMPARE(reloaded.items().first().phrase, QStringLiteral("end note"));
        QVERIFY(!reloaded.items().first().enabled);
        reloaded.resetToDefault();
        QCOMPARE(reloaded.items().first(), VoiceCommand::defaultStop());
    }
};

QTEST_GUILESS_MAIN(TestVoiceCommandStore)
#include "TestVoiceCommandStore.moc"
