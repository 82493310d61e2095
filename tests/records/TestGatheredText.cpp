// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/GatheredText.h"

#include <QTest>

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
    }
    void holdsEveryEditAsAPlainStringWould() {
        QFETCH(QList<Edit>, edits);
        QString expected = QStringLiteral("Chest pain.\nBP 120/80, pulse 72.\nPlan: ECG.\n"); // 44 characters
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
};

QTEST_GUILESS_MAIN(TestGatheredText)
#include "TestGatheredText.moc"
