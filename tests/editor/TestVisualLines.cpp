// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/LineRangeResolver.h"
#include "editor/VisualLines.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace vantrel;

// Checks how a laid-out QTextDocument is divided into visual lines, and how line numbers resolve
// to text through those lines. The documents come from one helper that sets the wrap width in
// characters, so expected ranges can be worked out by counting. The later tests change the width
// of a live document and ask again, because the ranges describe the current layout and go stale
// when it changes.
Q_DECLARE_METATYPE(QList<vantrel::TextRange>)

namespace {

/// A document in a fixed-pitch font, laid out `columns` characters wide (no margin).
std::unique_ptr<QTextDocument> document(const QString& text, qreal columns = 1000) {
    auto doc = std::make_unique<QTextDocument>();
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(12);
    doc->setDefaultFont(font);
    doc->setDocumentMargin(0);
    doc->setPlainText(text);
    // The width is measured in the document's own font, so a row holds the same number of
    // characters whatever fixed font the system supplies.
    doc->setTextWidth(QFontMetricsF(font).horizontalAdvance(u'x') * columns);
    return doc;
}

} // namespace

class TestVisualLines : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rangesOfUnwrappedText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<TextRange>>("ranges");
        QTest::newRow("empty text is one empty line") << QString() << QList<TextRange>{{0, 0}};
        QTest::newRow("no final line break: the last line ends at the end")
            << QStringLiteral("ab\ncd") << QList<TextRange>{{0, 3}, {3, 2}};
        // A line break belongs to the line it ends: {3, 3} is "cd" with its break, and the empty
        // line starts after it at 6.
        QTest::newRow("final line break: an empty line at the end")
            << QStringLiteral("ab\ncd\n") << QList<TextRange>{{0, 3}, {3, 3}, {6, 0}};
        QTest::newRow("blank lines count")
            << QStringLiteral("a\n\n\nb") << QList<TextRange>{{0, 2}, {2, 1}, {3, 1}, {4, 1}};
        QTest::newRow("UTF-16 units: a surrogate pair counts two")
            << QStringLiteral("\U0001F48A x\ny") << QList<TextRange>{{0, 5}, {5, 1}};
        // The digit, the non-breaking space, two letters and the break make 5 units.
        QTest::newRow("a non-breaking space stays one character")
            << QStringLiteral("5\u00A0mg\nok") << QList<TextRange>{{0, 5}, {5, 2}};
    }
    void rangesOfUnwrappedText() {
        QFETCH(QString, text);
        QFETCH(QList<TextRange>, ranges);
        const auto doc = document(text);
        QCOMPARE(visualLineRanges(*doc), ranges);
        QCOMPARE(visualLineCount(*doc), ranges.size());
    }

    void wrappedParagraphTakesOneLinePerRowAndFollowsTheWidth() {
        const QString text = QStringLiteral("aaaa bbbb cccc\nend");
        // Six columns hold a word and its space but not the next word, so rows start at 0, 5 and
        // 10, and "end" follows at 15.
        const auto doc = document(text, 6);
        const QList<TextRange> narrow = visualLineRanges(*doc);
        QCOMPARE(narrow, (QList<TextRange>{{0, 5}, {5, 5}, {10, 5}, {15, 3}}));
        QCOMPARE(visualLineCount(*doc), 4);

        // The 14 characters now fit in one row, which is 15 long with its break.
        doc->setTextWidth(QFontMetricsF(doc->defaultFont()).horizontalAdvance(u'x') * 40);
        QCOMPARE(visualLineRanges(*doc), (QList<TextRange>{{0, 15}, {15, 3}}));
        QCOMPARE(visualLinesBefore(doc->lastBlock()), 1);
    }

    void narrowerWidthMakesTheSameLineNumberAddressOtherText() {
        const QString text = QStringLiteral("aaaa bbbb cccc\nend");
        const auto doc = document(text, 40);
        auto second = std::get<TextRange>(resolveLineRange(visualLineRanges(*doc), {2}, text));
        QCOMPARE(text.sliced(second.location, second.length), QStringLiteral("end"));

        doc->setTextWidth(QFontMetricsF(doc->defaultFont()).horizontalAdvance(u'x') * 6);
        // The ranges are read again after the width change; the earlier list would still give
        // "end".
        second = std::get<TextRange>(resolveLineRange(visualLineRanges(*doc), {2}, text));
        QCOMPARE(text.sliced(second.location, second.length), QStringLiteral("bbbb "));
    }
};

QTEST_MAIN(TestVisualLines)
#include "TestVisualLines.moc"
