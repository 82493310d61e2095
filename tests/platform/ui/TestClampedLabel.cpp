// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ClampedLabel.h"

#include <QTest>

using namespace vantrel;

class TestClampedLabel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A line the width holds is drawn whole, even where the font's own eliding would cut it at its exact measure;
    // only the last line of a text that goes on ends in "…".
    void aLineThatFitsIsDrawnWhole_data() {
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<QString>("rest");
        QTest::newRow("one word") << QStringLiteral("illumination") << QStringLiteral("noted");
        QTest::newRow("kerned pair") << QStringLiteral("VAT") << QStringLiteral("registered");
    }
    void aLineThatFitsIsDrawnWhole() {
        QFETCH(QString, firstLine);
        QFETCH(QString, rest);
        ClampedLabel label(2);
        label.setText(firstLine + u' ' + rest + QStringLiteral(" and more words than the second line holds"));
        label.resize(label.fontMetrics().horizontalAdvance(firstLine), 100);

        const QStringList lines = label.visibleLines();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.first(), firstLine);
        QVERIFY2(lines.last().endsWith(QChar(0x2026)), qPrintable(lines.last()));
    }
};

QTEST_MAIN(TestClampedLabel)
#include "TestClampedLabel.moc"
