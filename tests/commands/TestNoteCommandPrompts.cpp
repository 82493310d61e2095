// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/NoteCommandPrompts.h"

#include <QTest>

using namespace vantrel;

/// The fixed texts of note commands: prompt sizes, the whole-note message and the version title.
class TestNoteCommandPrompts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void promptsHaveTheirFixedSize() {
        const QString& note = NoteCommandPrompts::noteCommandPrompt();
        QCOMPARE(note.size(), 1144);
        QCOMPARE(note.toUtf8().size(), 1154);
        for (const char* tag : {"<instruction>", "<document>", "<dictation>", "<additional>"})
            QVERIFY2(note.contains(QLatin1String(tag)), tag);

        const QString& passage = NoteCommandPrompts::passageEditPrompt();
        QCOMPARE(passage.size(), 1376);
        QCOMPARE(passage.toUtf8().size(), 1382);
        QVERIFY(passage.endsWith(QLatin1Char('\n')));
        for (const char* tag : {"<instruction>", "<passage>", "<focus>", "<passage></passage>"})
            QVERIFY2(passage.contains(QLatin1String(tag)), tag);
    }

    void wholeNoteMessage_data() {
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<QStringList>("snippets");
        QTest::addColumn<QString>("message");

        const QString head =
            QStringLiteral("<instruction>\nshorter\n</instruction>\n\n<document>\nBP 120/80.\n</document>");
        QTest::newRow("transcript is the note") << QStringLiteral("  BP 120/80.\n") << QStringList() << head;
        QTest::newRow("blank transcript") << QStringLiteral(" \n") << QStringList() << head;
        QTest::newRow("dictation differs")
            << QStringLiteral(" bp one twenty over eighty ") << QStringList()
            << head + QStringLiteral("\n\n<dictation>\nbp one twenty over eighty\n</dictation>");
        QTest::newRow("snippets") << QString() << QStringList{QStringLiteral("Guideline A"), QStringLiteral("Letter B")}
                                  << head + QStringLiteral("\n\n<additional>\nGuideline A\n\nLetter B\n</additional>");
        QTest::newRow("dictation and snippets")
            << QStringLiteral("bp high") << QStringList{QStringLiteral("Ref")}
            << head + QStringLiteral("\n\n<dictation>\nbp high\n</dictation>\n\n<additional>\nRef\n</additional>");
    }

    void wholeNoteMessage() {
        QFETCH(QString, transcript);
        QFETCH(QStringList, snippets);
        QFETCH(QString, message);
        QCOMPARE(NoteCommandPrompts::wholeNoteMessage(QStringLiteral("shorter"), QStringLiteral("BP 120/80."),
                                                      transcript, snippets),
                 message);
    }

    void versionTitle_data() {
        QTest::addColumn<QString>("instruction");
        QTest::addColumn<QString>("title");

        QTest::newRow("short") << QStringLiteral("make it shorter") << QStringLiteral("\u203A make it shorter");
        QTest::newRow("exactly 28") << QStringLiteral("abcdefghij abcdefghij abcdef")
                                    << QStringLiteral("\u203A abcdefghij abcdefghij abcdef");
        QTest::newRow("40 cut to 28, trimmed") << QStringLiteral("make it more concise and use the headings")
                                               << QStringLiteral("\u203A make it more concise and use\u2026");
        QTest::newRow("cut ends in a space") << QStringLiteral("abcdefghij abcdefghij abcde fgh")
                                             << QStringLiteral("\u203A abcdefghij abcdefghij abcde\u2026");
        QTest::newRow("lines become one")
            << QStringLiteral("shorter\nand clearer") << QStringLiteral("\u203A shorter and clearer");
        QTest::newRow("graphemes count once")
            << QStringLiteral("add \U0001F44D\U0001F3FD to each line of the plan")
            << QStringLiteral("\u203A add \U0001F44D\U0001F3FD to each line of the pl\u2026");
    }

    void versionTitle() {
        QFETCH(QString, instruction);
        QFETCH(QString, title);
        QCOMPARE(NoteCommandPrompts::versionTitle(instruction), title);
    }
};

QTEST_GUILESS_MAIN(TestNoteCommandPrompts)
#include "TestNoteCommandPrompts.moc"
