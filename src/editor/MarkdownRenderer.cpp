// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/MarkdownRenderer.h"

#include "core/Trim.h"
#include "editor/InlineMarkdown.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QRegularExpression>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

namespace vantrel {

namespace {

// Renders markdown line by line into a text document. renderMarkdown empties the document, sets
// its margins and feeds each source line to one BlockWriter, which picks the block type, opens a
// block and leaves the inline syntax to insertInlineMarkdown. The writer carries two states from
// line to line: whether a code fence is open and whether the first block is taken. Spacing and
// heading sizes scale with the body's point size; a font sized in pixels reports none, so
// QFontInfo supplies it.
qreal pointSize(const QFont& font) { return font.pointSizeF() > 0 ? font.pointSizeF() : QFontInfo(font).pointSizeF(); }

QTextCharFormat charFormat(const QFont& font, const QColor& color) {
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(color);
    return format;
}

// Used as the character format of a block itself, which gives an empty line its height. Text is
// inserted with its own format, so no colour is needed here.
QTextCharFormat fontOnly(const QFont& font) {
    QTextCharFormat format;
    format.setFont(font);
    return format;
}

/// Writes the rendered lines, one block each.
class BlockWriter {
public:
    BlockWriter(QTextDocument& document, const QFont& font, const QColor& color)
        : m_cursor(&document), m_font(font), m_color(color), m_p(pointSize(font)) {
        QColor muted = color;
        muted.setAlphaF(0.6f);
        QFont codeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The system's fixed font comes with its own size; code should match the body.
        codeFont.setPointSizeF(m_p);
        codeFont.setWeight(QFont::Normal);
        // Made once: a note has hundreds of lines, and a format that sets a font is costly to build.
        m_bodyText = charFormat(font, color);
        m_mutedText = charFormat(font, muted);
        m_codeText = charFormat(codeFont, color);
        m_bodyBreak = fontOnly(font);
        m_codeBreak = fontOnly(codeFont);
        m_paragraph.setBottomMargin(0.5 * m_p);
        // Extra space between wrapped lines, on top of their natural height: 1.2 for a 12-point
        // font.
        m_paragraph.setLineHeight(0.12 * m_p, QTextBlockFormat::LineDistanceHeight);
    }

    void line(const QString& source) {
        const QString t = trim::spacesAndTabs(source).toString();
        // Tested before everything else, since a fence must also be able to close the code. The
        // fence line itself, with any language name after it, is not written, and an unclosed
        // fence makes all the rest code.
        if (t.startsWith(QLatin1String("```"))) {
            m_inCode = !m_inCode;
            return;
        }
        // Code gets the untrimmed source, so its indentation survives; blank lines and markers
        // inside it are not interpreted.
        if (m_inCode)
            return code(source);
        if (t.isEmpty())
            return blank();
        if (isRule(t))
            return rule();
        // headingLine and listItem either write the line and return true, or leave the document
        // untouched so that the next test can run.
        if (headingLine(t))
            return;
        if (t.startsWith(u'>'))
            return quote(t);
        if (listItem(t))
            return;
        paragraph(t);
    }

private:
    static bool isRule(const QString& t) {
        static const QRegularExpression rulePattern(QStringLiteral("^(-{3,}|\\*{3,}|_{3,})$"));
        return rulePattern.match(t).hasMatch();
    }

    void code(const QString& source) {
        QTextBlockFormat block;
        block.setLeftMargin(6);
        startBlock(block, m_codeBreak);
        m_cursor.insertText(source, m_codeText);
    }

    void blank() { startBlock(QTextBlockFormat(), m_bodyBreak); }

    void rule() {
        startBlock(m_paragraph, m_bodyBreak);
        m_cursor.insertText(QString(24, QChar(0x2500)), m_mutedText);
    }

    bool headingLine(const QString& t) {
        qsizetype level = 0;
        while (level < t.size() && t[level] == u'#')
            ++level;
        // The size test guards the read of t[level]: a bare "#" has nothing after it. Such a line,
        // "#tag" or seven signs falls through and is shown as text.
        if (level < 1 || level > 6 || level == t.size() || t[level] != u' ')
            return false;
        const QFont font = headingFont(m_font, int(level));
        QTextBlockFormat block;
        block.setTopMargin(0.7 * m_p);
        block.setBottomMargin(0.25 * m_p);
        startBlock(block, fontOnly(font));
        insertInlineMarkdown(m_cursor, trim::spacesAndTabs(QStringView(t).sliced(level)).toString(),
                             charFormat(font, m_color));
        return true;
    }

    void quote(const QString& t) {
        QTextBlockFormat block;
        block.setLeftMargin(m_p);
        block.setBottomMargin(0.4 * m_p);
        startBlock(block, m_bodyBreak);
        // Only one ">" is removed: ">> a" shows as "> a", because insertInlineMarkdown keeps a
        // leading marker as text.
        insertInlineMarkdown(m_cursor, trim::spacesAndTabs(QStringView(t).sliced(1)).toString(), m_mutedText);
    }

    bool listItem(const QString& t) {
        static const QRegularExpression bullet(QStringLiteral("^[-*+]\\s+"));
        static const QRegularExpression numbered(QStringLiteral("^(\\d+)[.)]\\s+"));
        QString marker;
        QRegularExpressionMatch match = bullet.match(t);
        if (match.hasMatch()) {
            marker = QStringLiteral("\u2022  ");
        } else if (match = numbered.match(t); match.hasMatch()) {
            // The number stays as written, without renumbering: "7)   x" gets the marker "7)" and
            // two spaces.
            marker = trim::spacesAndTabs(match.capturedView()).toString() + QStringLiteral("  ");
        } else {
            return false;
        }
        QTextBlockFormat block;
        block.setLeftMargin(1.6 * m_p);
        // For a 10-point font the margin is 16 and the indent -12, so the marker starts at 4 and
        // wrapped lines at 16.
        block.setTextIndent(4 - 1.6 * m_p); // the first line hangs out to 4 points
        block.setBottomMargin(0.2 * m_p);
        startBlock(block, m_bodyBreak);
        m_cursor.insertText(marker, m_bodyText);
        // match holds whichever pattern succeeded, and its length includes the white space after
        // the marker: "- a" leaves "a".
        insertInlineMarkdown(m_cursor, t.sliced(match.capturedLength()), m_bodyText);
        return true;
    }

    void paragraph(const QString& t) {
        startBlock(m_paragraph, m_bodyBreak);
        insertInlineMarkdown(m_cursor, t, m_bodyText);
    }

    /// The document starts with one empty block: the first line takes it, every later line adds one.
    void startBlock(const QTextBlockFormat& block, const QTextCharFormat& breakFormat) {
        if (m_started) {
            m_cursor.insertBlock(block, breakFormat);
        } else {
            m_cursor.setBlockFormat(block);
            m_cursor.setBlockCharFormat(breakFormat);
            m_started = true;
        }
    }

    QTextCursor m_cursor;
    QFont m_font;
    QColor m_color;
    qreal m_p;
    QTextCharFormat m_bodyText;
    QTextCharFormat m_mutedText;
    QTextCharFormat m_codeText;
    QTextCharFormat m_bodyBreak;
    QTextCharFormat m_codeBreak;
    QTextBlockFormat m_paragraph;
    bool m_inCode = false;
    bool m_started = false;
};

} // namespace

void renderMarkdown(QTextDocument& document, const QString& markdown, const QFont& font, const QColor& color,
                    const QMarginsF& margins) {
    // Must come before the writer is made: startBlock counts on a document with a single empty
    // block.
    document.clear();
    document.setDefaultFont(font);
    // One edit: a view showing the document lays it out once at the end, not after every line.
    QTextCursor edit(&document);
    // The edit block belongs to the document, so it also covers what the writer inserts through
    // its own cursor.
    edit.beginEditBlock();
    // Starts from the present frame format so that only the margins change.
    QTextFrameFormat frame = document.rootFrame()->frameFormat();
    frame.setLeftMargin(margins.left());
    frame.setRightMargin(margins.right());
    frame.setTopMargin(margins.top());
    frame.setBottomMargin(margins.bottom());
    document.rootFrame()->setFrameFormat(frame);
    BlockWriter writer(document, font, color);
    // Empty parts are kept, so blank source lines stay visible and empty markdown still gives one
    // blank line.
    for (const QString& line : markdown.split(u'\n'))
        writer.line(line);
    edit.endEditBlock();
}

QFont headingFont(const QFont& font, int level) {
    // Level 1 of a 12-point font gives 19.2 points. Level 6, or a level out of range, keeps the
    // body size and differs by its weight alone.
    static constexpr qreal scales[] = {1.6, 1.4, 1.22, 1.12, 1.06, 1.0};
    const qreal scale = (level >= 1 && level <= 6) ? scales[level - 1] : 1.0;
    QFont heading = font;
    heading.setPointSizeF(scale * pointSize(font));
    heading.setBold(true);
    return heading;
}

} // namespace vantrel
