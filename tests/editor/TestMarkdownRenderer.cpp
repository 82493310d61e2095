// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/MarkdownRenderer.h"
#include "support/FixedPitch.h"

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace vantrel;

namespace {

// Renders Markdown into a QTextDocument and inspects the outcome: first the text of each
// paragraph, then fonts, colours, links and margins. The renderer works line by line, so a source
// line becomes its own paragraph, apart from fence lines, which disappear. The helpers find a
// paragraph or a character by its text, so a searched word must not occur earlier in the document.
// Expected sizes are multiples of the 15 pt body font.
const QColor ink = QColor::fromRgbF(0.14f, 0.22f, 0.22f);

QFont bodyFont() {
    QFont font;
    font.setPointSizeF(15);
    return font;
}

/// The rendered paragraphs' texts.
QStringList paragraphs(const QTextDocument& document) {
    QStringList texts;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        texts.append(block.text());
    return texts;
}

/// The format of the character at `offset` in the first paragraph that contains `needle`.
QTextCharFormat formatAt(const QTextDocument& document, const QString& needle, int offset = 0) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const qsizetype at = block.text().indexOf(needle);
        if (at < 0)
            continue;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Fragment positions count from the start of the document, so the block's own position
            // is added to the index found in its text.
            const int position = block.position() + int(at) + offset;
            if (fragment.position() <= position && position < fragment.position() + fragment.length())
                return fragment.charFormat();
        }
    }
    return {};
}

// Gives an invalid block when no paragraph contains the text.
QTextBlock blockContaining(const QTextDocument& document, const QString& needle) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (block.text().contains(needle))
            return block;
    return {};
}

} // namespace

class TestMarkdownRenderer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void blocksRenderLineByLine_data() {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QStringList>("rendered");
        // A rule is drawn as a paragraph of 24 box-drawing characters, which is why comparing text
        // can see it.
        const QString rule(24, QChar(0x2500));
        QTest::newRow("rules of hyphens, asterisks, underscores")
            << QStringLiteral("---\n***\n_____") << QStringList{rule, rule, rule};
        QTest::newRow("two hyphens are a paragraph") << QStringLiteral("--") << QStringList{QStringLiteral("--")};
        QTest::newRow("headings lose their marker")
            << QStringLiteral("# One\n## Two  ") << QStringList{QStringLiteral("One"), QStringLiteral("Two")};
        QTest::newRow("seven hashes, a bare hash and a glued hash stay text")
            << QStringLiteral("####### x\n#\n#tag")
            << QStringList{QStringLiteral("####### x"), QStringLiteral("#"), QStringLiteral("#tag")};
        // Inside a fence nothing is interpreted: the indentation stays, and the hash does not make
        // a heading.
        QTest::newRow("fence lines vanish, code keeps its indentation")
            << QStringLiteral("```swift\n    let x = 1\n  # not a heading\n```\nafter")
            << QStringList{QStringLiteral("    let x = 1"), QStringLiteral("  # not a heading"),
                           QStringLiteral("after")};
        QTest::newRow("an unterminated fence makes the rest code")
            << QStringLiteral("```\n- a\n**b**") << QStringList{QStringLiteral("- a"), QStringLiteral("**b**")};
        QTest::newRow("quote without its marker")
            << QStringLiteral(">  seen by GP") << QStringList{QStringLiteral("seen by GP")};
        // Whatever the marker and however many spaces follow it, the item starts with a bullet and
        // two spaces.
        QTest::newRow("bullets of every kind")
            << QStringLiteral("- a\n* b\n+   c")
            << QStringList{QStringLiteral("\u2022  a"), QStringLiteral("\u2022  b"), QStringLiteral("\u2022  c")};
        // The number and its delimiter are kept as written, with no renumbering; only the gap
        // becomes two spaces.
        QTest::newRow("numbered items keep their marker")
            << QStringLiteral("3. rest\n12) fluids")
            << QStringList{QStringLiteral("3.  rest"), QStringLiteral("12)  fluids")};
        QTest::newRow("blank line stays an empty line")
            << QStringLiteral("a\n\nb") << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")};
        // A Markdown parser would join adjacent prose lines or build a table; here the separator
        // row also comes out as plain text.
        QTest::newRow("lines are not joined; table rows keep their pipes")
            << QStringLiteral("| a | b |\n|---|---|")
            << QStringList{QStringLiteral("| a | b |"), QStringLiteral("|---|---|")};
        // Only the outermost marker of a line is consumed, so "> > nested" keeps its second one.
        QTest::newRow("block syntax inside an item or quote stays text")
            << QStringLiteral("- # heading?\n> - item?\n- 1. first\n> > nested")
            << QStringList{QStringLiteral("\u2022  # heading?"), QStringLiteral("- item?"),
                           QStringLiteral("\u2022  1. first"), QStringLiteral("> nested")};
        QTest::newRow("what would be a document's link definition, fence or rule stays text")
            << QStringLiteral("[1]: see letter\n- ~~~\n- * * *\n- 2)")
            << QStringList{QStringLiteral("[1]: see letter"), QStringLiteral("\u2022  ~~~"),
                           QStringLiteral("\u2022  * * *"), QStringLiteral("\u2022  2)")};
        QTest::newRow("prose keeps every character of it")
            << QStringLiteral("Seen by Dr. O'Brien (GP): BP 120/80, 50% better; e-mail gp@example.org, www.example.org")
            << QStringList{QStringLiteral(
                   "Seen by Dr. O'Brien (GP): BP 120/80, 50% better; e-mail gp@example.org, www.example.org")};
        // Three spaces and a tab must come through uncollapsed.
        QTest::newRow("white space inside a line is kept")
            << QStringLiteral("BP   120/80\tHR 70") << QStringList{QStringLiteral("BP   120/80\tHR 70")};
        // The link's target leaves the visible text; the next test checks that it survives as the
        // anchor's address.
        QTest::newRow("inline markers go, their text stays")
            << QStringLiteral("**Plan:** *rest* and `fluids`, see [guide](https://example.org)")
            << QStringList{QStringLiteral("Plan: rest and fluids, see guide")};
    }
    void blocksRenderLineByLine() {
        QFETCH(QString, markdown);
        QFETCH(QStringList, rendered);
        QTextDocument document;
        renderMarkdown(document, markdown, bodyFont(), ink);
        QCOMPARE(paragraphs(document), rendered);
    }

    void inlineEmphasisSetsTheFont() {
        QTextDocument document;
        renderMarkdown(document, QStringLiteral("plain **bold** *it* ***both*** `code` [link](https://example.org/x)"),
                       bodyFont(), ink);
        const auto font = [&](const QString& word) { return formatAt(document, word).font(); };
        QVERIFY(!font(QStringLiteral("plain")).bold() && !font(QStringLiteral("plain")).italic());
        QVERIFY(font(QStringLiteral("bold")).bold() && !font(QStringLiteral("bold")).italic());
        QVERIFY(font(QStringLiteral("it")).italic() && !font(QStringLiteral("it")).bold());
        QVERIFY(font(QStringLiteral("both")).bold() && font(QStringLiteral("both")).italic());
        // Asks how the font really draws letters, and the plain word must fail the same check, or
        // a fixed-pitch body font would let the code span pass unnoticed.
        QVERIFY(test::drawsLettersInOneWidth(font(QStringLiteral("code"))));
        QVERIFY(!test::drawsLettersInOneWidth(font(QStringLiteral("plain"))));
        QCOMPARE(font(QStringLiteral("code")).pointSizeF(), 15.0);
        for (const QString& word : {QStringLiteral("plain"), QStringLiteral("bold"), QStringLiteral("code")})
            QCOMPARE(formatAt(document, word).foreground().color(), ink);
        const QTextCharFormat link = formatAt(document, QStringLiteral("link"));
        QVERIFY(link.isAnchor());
        QCOMPARE(link.anchorHref(), QStringLiteral("https://example.org/x"));
    }

    void blockStyles() {
        QTextDocument document;
        // One line of each kind. The rule does not merge with the title above it, and "body" does
        // not continue the list item, as it would in standard Markdown.
        renderMarkdown(document, QStringLiteral("## Title\n---\n> quoted\n- item\nbody"), bodyFont(), ink);

        const QFont heading = formatAt(document, QStringLiteral("Title")).font();
        QVERIFY(heading.bold());
        // A level 2 heading is 1.4 × 15 = 21 pt, with 0.7 × 15 = 10.5 above it.
        QCOMPARE(heading.pointSizeF(), 1.4 * 15);
        QCOMPARE(blockContaining(document, QStringLiteral("Title")).blockFormat().topMargin(), 0.7 * 15);

        const QColor muted = formatAt(document, QString(QChar(0x2500))).foreground().color();
        // Muted means the ink colour at an opacity of 0.6, not another shade: the red, green and
        // blue parts stay equal. Quoted text gets the same opacity.
        QCOMPARE(muted.rgb(), ink.rgb());
        QCOMPARE(muted.alphaF(), 0.6f);
        QCOMPARE(formatAt(document, QStringLiteral("quoted")).foreground().color().alphaF(), 0.6f);
        QCOMPARE(blockContaining(document, QStringLiteral("quoted")).blockFormat().leftMargin(), 15.0);

        const QTextBlockFormat item = blockContaining(document, QStringLiteral("item")).blockFormat();
        // With a left margin of 1.6 × 15 = 24 the text indent has to be -20, which pulls the first
        // line back to 4 while wrapped lines align under the text.
        QCOMPARE(item.leftMargin() + item.textIndent(), 4.0); // first line at 4 pt, the rest hang at 1.6 p
        QCOMPARE(item.leftMargin(), 1.6 * 15);
        QCOMPARE(blockContaining(document, QStringLiteral("body")).blockFormat().bottomMargin(), 0.5 * 15);
        const QTextCharFormat body = formatAt(document, QStringLiteral("body"));
        QCOMPARE(body.font().pointSizeF(), 15.0);
        QVERIFY(!body.font().bold() && !body.font().italic());
        QCOMPARE(body.foreground().color(), ink);
    }

    void headingFontScalesByLevel_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<qreal>("scale");
        QTest::newRow("1") << 1 << 1.6;
        QTest::newRow("3") << 3 << 1.22;
        QTest::newRow("6") << 6 << 1.0;
        // A level beyond 6 falls back to the body size but is still bold.
        QTest::newRow("out of range") << 9 << 1.0;
    }
    void headingFontScalesByLevel() {
        QFETCH(int, level);
        QFETCH(qreal, scale);
        const QFont font = headingFont(bodyFont(), level);
        QVERIFY(font.bold());
        QCOMPARE(font.pointSizeF(), scale * 15);
    }
};

// Fonts and text documents need a GUI application object, so the guiless main of the other tests
// would not do here.
QTEST_MAIN(TestMarkdownRenderer)
#include "TestMarkdownRenderer.moc"
