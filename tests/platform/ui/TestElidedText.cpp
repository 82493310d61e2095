// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ElidedText.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QTest>

using namespace vantrel;

namespace {

constexpr QChar ellipsis(0x2026);

} // namespace

class TestElidedText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A text given the width a size hint measures for it stays whole; narrower, it fits the width and keeps the
    // start (and, cut in the middle, the end) of the text around "…". The font's own eliding cuts some texts even
    // at their measured width (kerned pairs, accents), which a widget given its hint must not show.
    void fitsTheWidthAndKeepsTheTextWholeAtItsMeasure_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Qt::TextElideMode>("mode");
        QTest::addColumn<int>("shortBy");
        QTest::newRow("kerned pair, its measure") << QStringLiteral("VAT") << Qt::ElideRight << 0;
        QTest::newRow("narrow letters, its measure") << QStringLiteral("illumination") << Qt::ElideRight << 0;
        QTest::newRow("accents, its measure") << QStringLiteral("Référence") << Qt::ElideMiddle << 0;
        QTest::newRow("room to spare") << QStringLiteral("History") << Qt::ElideRight << -20;
        QTest::newRow("a pixel short, cut at the end") << QStringLiteral("Tuesday consult") << Qt::ElideRight << 1;
        QTest::newRow("half, cut at the end") << QStringLiteral("Tuesday morning consult") << Qt::ElideRight << 70;
        QTest::newRow("half, cut in the middle")
            << QStringLiteral("2026-12-17 dictation recording.wav") << Qt::ElideMiddle << 100;
    }
    void fitsTheWidthAndKeepsTheTextWholeAtItsMeasure() {
        QFETCH(QString, text);
        QFETCH(Qt::TextElideMode, mode);
        QFETCH(int, shortBy);
        const QFontMetrics metrics(QGuiApplication::font());
        const int width = metrics.horizontalAdvance(text) - shortBy;

        const QString shown = elidedText(metrics, text, width, mode);

        if (shortBy <= 0) {
            QCOMPARE(shown, text);
            return;
        }
        QVERIFY2(metrics.horizontalAdvance(shown) <= width, qPrintable(shown));
        const qsizetype cut = shown.indexOf(ellipsis);
        QVERIFY2(cut > 0, qPrintable(shown));
        QVERIFY(text.startsWith(shown.left(cut)));
        if (mode == Qt::ElideMiddle)
            QVERIFY2(cut < shown.size() - 1 && text.endsWith(shown.mid(cut + 1)), qPrintable(shown));
        else
            QCOMPARE(cut, shown.size() - 1);
    }
};

QTEST_MAIN(TestElidedText)
#include "TestElidedText.moc"
