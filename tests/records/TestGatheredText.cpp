// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/GatheredText.h"

#include <QTest>

#include <optional>
#include <utility>

using namespace vantrel;

namespace {

struct Edit {
    int position = 0;
    int removed = 0;
    QString inserted;
};

} // namespace

Q_DECLARE_METATYPE(QList<Edit>)

class TestGatheredText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void holdsEveryEditAsAPlainStringWould_data() {
        QTest::addColumn<QList<Edit>>("edits");
        QTest::newRow("typing at one place") << QList<Edit>{{10, 0, "a"}, {11, 0, "b"}, {12, 0, "c"}};
        QTest::newRow("backspace past where typing began")
            << QList<Edit>{{10, 0, "ab"}, {11, 1, ""}, {10, 1, ""}, {9, 1, ""}, {8, 1, ""}};
        QTest::newRow("delete past the end of what was typed") << QList<Edit>{{10, 0, "a"}, {11, 3, ""}, {11, 2, ""}};
        QTest::newRow("a selection from before the typed text over it") << QList<Edit>{{10, 0, "xy"}, {4, 10, "z"}};
        QTest::newRow("typing in places far apart")
            << QList<Edit>{{2, 0, "x"}, {40, 0, "y"}, {3, 0, "z"}, {0, 0, "w"}, {44, 2, ""}};
        QTest::newRow("characters put back as they were") << QList<Edit>{{10, 0, "a"}, {5, 6, " paina"}, {30, 0, ""}};
        QTest::newRow("everything replaced, then typing") << QList<Edit>{{0, 44, "n"}, {1, 0, "ew"}, {0, 1, "N"}};
        QTest::newRow("typing in ten places, each away from the one before")
            << QList<Edit>{{40, 0, "a"}, {2, 0, "b"},  {35, 0, "c"}, {6, 0, "d"},  {30, 1, ""},
                           {10, 0, "e"}, {25, 0, "f"}, {14, 2, "g"}, {20, 0, "h"}, {0, 0, "i"}};
        QTest::newRow("a selection over several places typed into")
            << QList<Edit>{{5, 0, "x"}, {20, 0, "y"}, {35, 0, "z"}, {3, 36, "!"}, {4, 0, "?"}};
    }
    void holdsEveryEditAsAPlainStringWould() {
        QFETCH(QList<Edit>, edits);
        QString expected = note();
        GatheredText text(expected);
        for (const Edit& edit : std::as_const(edits)) {
            const bool differs = QStringView(expected).sliced(edit.position, edit.removed) != edit.inserted;
            QCOMPARE(text.replace(edit.position, edit.removed, edit.inserted), differs);
            expected.replace(edit.position, edit.removed, edit.inserted);
            // Read without the whole text, as a keystroke reads it.
            QCOMPARE(text.size(), expected.size());
            for (qsizetype i = 0; i < expected.size(); ++i)
                QCOMPARE(text.at(i), expected.at(i));
            QCOMPARE(text.mid(edit.position, edit.inserted.size()), edit.inserted);
        }
        QCOMPARE(text.text(), expected);
    }

    // A copy handed to another thread shares the text, so the edits after it are kept apart from that text:
    // the copy must keep what it held, and the text read right with several places gathered apart.
    void aCopyKeepsItsTextWhileTheOriginalTakesEdits_data() { holdsEveryEditAsAPlainStringWould_data(); }
    void aCopyKeepsItsTextWhileTheOriginalTakesEdits() {
        QFETCH(QList<Edit>, edits);
        QString expected = note();
        GatheredText text(expected);
        // A copy after every other edit, read only after the edit that follows it, then let go: the text is
        // shared at some edits and not at others.
        std::optional<std::pair<GatheredText, QString>> held;
        for (const Edit& edit : std::as_const(edits)) {
            const bool differs = QStringView(expected).sliced(edit.position, edit.removed) != edit.inserted;
            QCOMPARE(text.replace(edit.position, edit.removed, edit.inserted), differs);
            expected.replace(edit.position, edit.removed, edit.inserted);
            QCOMPARE(text.size(), expected.size());
            for (qsizetype at = 0; at < expected.size(); ++at)
                QCOMPARE(text.at(at), expected.at(at));
            QCOMPARE(text.mid(0, expected.size()), expected);
            if (held) {
                QCOMPARE(held->first.text(), held->second);
                held.reset();
            } else {
                held.emplace(text, expected);
            }
        }
        if (held)
            QCOMPARE(held->first.text(), held->second);
        QCOMPARE(text.text(), expected);
    }

    // Every copy kept while edits go on elsewhere: more places than are gathered apart, then a selection over
    // several of them.
    void copiesKeptThroughManyPlacesKeepTheirTexts() {
        QString expected = note();
        GatheredText text(expected);
        QList<std::pair<GatheredText, QString>> copies;
        for (int i = 0; i < 20; ++i) {
            copies.append({text, expected});
            const int position = (i * 17) % int(expected.size()); // never beside the place before
            const QString digit = QString::number(i % 10);
            QCOMPARE(text.replace(position, 1, digit), expected.at(position) != digit.at(0));
            expected.replace(position, 1, digit);
            QCOMPARE(text.mid(position, 1), digit);
            QCOMPARE(text.size(), expected.size());
        }
        // One selection over several of the places gathered apart.
        copies.append({text, expected});
        QVERIFY(!text.replace(3, 37, expected.mid(3, 37))); // what they hold already
        QVERIFY(text.replace(3, 37, u"…"));
        expected.replace(3, 37, QStringLiteral("…"));
        QCOMPARE(text.size(), expected.size());
        for (qsizetype at = 0; at < expected.size(); ++at)
            QCOMPARE(text.at(at), expected.at(at));
        QCOMPARE(text.text(), expected);
        for (const auto& [copy, itsText] : std::as_const(copies))
            QCOMPARE(copy.text(), itsText);
    }

private:
    static QString note() { return QStringLiteral("Chest pain.\nBP 120/80, pulse 72.\nPlan: ECG.\n"); } // 44
};

QTEST_GUILESS_MAIN(TestGatheredText)
#include "TestGatheredText.moc"
