// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "enhance/ui/StreamingNoteView.h"
#include "session/SessionStore.h"

#include <QAbstractTextDocumentLayout>
#include <QGlyphRun>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using namespace vantrel;

namespace {

/// The glyphs `line` draws, in order.
QList<quint32> glyphsOf(const QTextLine& line) {
    QList<quint32> glyphs;
    // A line can consist of several runs, for example one for each font used; joining them makes
    // the comparison independent of where the runs split.
    for (const QGlyphRun& run : line.glyphRuns())
        glyphs += run.glyphIndexes();
    return glyphs;
}

/// The glyphs a one-line layout of `text` in `font` draws.
QList<quint32> glyphsOf(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    return glyphsOf(layout.lineAt(0));
}

// One contentsChange signal of the document: where the edit began, and how many characters it took
// out and put in.
struct Edit {
    int position;
    int removed;
    int added;
};

} // namespace

// Drives the view through the session: stream() sets the streaming text, and the tests read back
// what the view made of it in its document, visibility, scroll bar and pixels. Each test starts
// with a new session, so no streamed text carries over.
class TestStreamingNoteView : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<SessionStore> m_session;
    QFont m_font{QStringLiteral("Sans"), 13};

    std::unique_ptr<StreamingNoteView> makeView() {
        auto view = std::make_unique<StreamingNoteView>(*m_session, m_font, nullptr);
        // Small enough that the 40 lines of keepsTheEndInSight() overflow it and give the scroll
        // bar a range.
        view->resize(300, 120);
        view->show();
        return view;
    }

    void stream(const QString& text) { m_session->setEnhanceStreamingText(text); }

private Q_SLOTS:
    void init() {
        // A random file name in the shared folder keeps settings saved by one test from being read
        // by the next.
        m_settings = std::make_unique<Settings>(
            m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".conf")));
        m_session = std::make_unique<SessionStore>(*m_settings);
    }

    void growingTextAppendsOnlyItsTail() {
        auto view = makeView();
        QList<Edit> edits;
        // Connected before the first text arrives, so edits[0] is the first insertion and the two
        // appends follow as 1 and 2.
        connect(view->textView()->document(), &QTextDocument::contentsChange, this,
                [&edits](int position, int removed, int added) {
                    edits.append({position, removed, added});
                });
        stream(QStringLiteral("The patient"));
        stream(QStringLiteral("The patient reports"));
        stream(QStringLiteral("The patient reports pain"));
        QCOMPARE(view->textView()->toPlainText(), QStringLiteral("The patient reports pain"));
        QCOMPARE(edits.size(), 3);
        // "The patient" has 11 characters, so " reports" goes in at 11; its 8 characters put "
        // pain", 5 long, at 19.
        QCOMPARE(edits[1].position, 11);
        QCOMPARE(edits[1].removed, 0);
        QCOMPARE(edits[2].position, 19);
        QCOMPARE(edits[2].added, 5);
        // One font and one colour over the whole text.
        for (QTextBlock::iterator it = view->textView()->document()->begin().begin(); !it.atEnd(); ++it) {
            QCOMPARE(it.fragment().charFormat().font().pointSize(), 13);
            QCOMPARE(it.fragment().charFormat().foreground().color(), QColor::fromRgbF(0.14f, 0.22f, 0.22f));
        }
    }

    void rewrittenTextReplacesTheWholeString() {
        auto view = makeView();
        stream(QStringLiteral("The patient reports pain"));
        // Shares only "The patient " with the text before it, so it is no continuation and cannot
        // be shown by appending.
        stream(QStringLiteral("The patient denies pain"));
        QCOMPARE(view->textView()->toPlainText(), QStringLiteral("The patient denies pain"));
        QCOMPARE(view->shownText(), QStringLiteral("The patient denies pain"));
    }

    void endOfStreamHidesTheOverlay() {
        QWidget editor;
        // The editor owns the view and deletes it. Nothing here calls show() on the view: its
        // visibility has to follow the session's text.
        auto* view = new StreamingNoteView(*m_session, m_font, &editor);
        editor.show();
        QVERIFY(!view->isVisible());
        stream(QStringLiteral("Cough"));
        QVERIFY(view->isVisible());
        // The end of a stream is an absent text, not an empty one.
        m_session->setEnhanceStreamingText(std::nullopt);
        QVERIFY(!view->isVisible());
        // The new run must start from nothing; "Cough" left in the document would show up in front
        // of it.
        stream(QStringLiteral("Next run"));
        QCOMPARE(view->textView()->toPlainText(), QStringLiteral("Next run"));
    }

    void keepsTheEndInSight() {
        auto view = makeView();
        QString text;
        for (int line = 0; line < 40; ++line) {
            text += QStringLiteral("Line %1 of the note\n").arg(line);
            // Streams after each line, so the view has to follow the end through 40 appends and
            // not just once.
            stream(text);
        }
        QScrollBar* bar = view->textView()->verticalScrollBar();
        // Without an overflow the maximum would be 0 and the next comparison would hold for a view
        // that never scrolls.
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
    }

    void staysLightWithDarkText() {
        auto view = makeView();
        stream(QStringLiteral("Cough"));
        const QImage image = view->grab().toImage();
        // Two pixels in from the bottom right, far from the one short word at the top left, so
        // this reads the background.
        const QColor corner = image.pixelColor(image.width() - 2, image.height() - 2);
        QVERIFY(corner.lightnessF() > 0.9);
        QCOMPARE(view->textView()->palette().color(QPalette::Text), QColor::fromRgbF(0.14f, 0.22f, 0.22f));
    }

    void scriptsThatNeedShapingAreShaped_data() {
        QTest::addColumn<QStringList>("streamed");
        const QString arabic =
            QStringLiteral("\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645");
        QTest::newRow("alone") << QStringList{arabic};
        // Streamed in two steps, so the Arabic arrives as an append and in a block of its own.
        QTest::newRow("after Latin") << QStringList{QStringLiteral("Cough"), QStringLiteral("Cough\n") + arabic};
        QTest::newRow("Latin first in its line") << QStringList{QStringLiteral("Name: ") + arabic};
    }

    void scriptsThatNeedShapingAreShaped() {
        QFETCH(QStringList, streamed);
        // Takes what follows the last line break, or the whole text if there is none, to match the
        // document's last block.
        const QString line = streamed.last().section(u'\n', -1);
        QFont unshaped = m_font;
        unshaped.setStyleStrategy(QFont::PreferNoShaping);
        // If the font gives the same glyphs with and without shaping, the final comparison could
        // not tell shaped text from unshaped.
        if (glyphsOf(line, m_font) == glyphsOf(line, unshaped))
            QSKIP("no font here joins Arabic letters");
        auto view = makeView();
        for (const QString& text : std::as_const(streamed))
            stream(text);
        QTextDocument* document = view->textView()->document();
        const QTextBlock shown = document->lastBlock();
        QCOMPARE(shown.text(), line);
        document->documentLayout()->blockBoundingRect(shown); // laid out, as for painting
        QCOMPARE(shown.layout()->lineCount(), 1);
        QCOMPARE(glyphsOf(shown.layout()->lineAt(0)), glyphsOf(line, m_font));
    }

    void fontChangeReachesTheShownText() {
        auto view = makeView();
        stream(QStringLiteral("Cough"));
        QFont larger = m_font;
        larger.setPointSize(18);
        view->setNoteFont(larger);
        // The text is the same as before and leaves no tail to append, so the size read below is
        // that of characters already on show before the font changed.
        stream(QStringLiteral("Cough"));
        QCOMPARE(view->textView()->document()->begin().begin().fragment().charFormat().font().pointSize(), 18);
    }
};

QTEST_MAIN(TestStreamingNoteView)
#include "TestStreamingNoteView.moc"
