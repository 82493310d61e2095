// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/InlineMarkdown.h"

#include <QFontDatabase>
#include <QList>
#include <QRegularExpression>
#include <QTextCharFormat>
#include <QTextCursor>

#include <algorithm>
#include <md4c.h>

namespace vantrel {

namespace {

struct Run {
    QString text;
    QTextCharFormat format;
};

/// Collects the parser's text runs with the format their enclosing spans give them.
class RunCollector {
public:
    explicit RunCollector(const QTextCharFormat& base) : m_base(base) {}

    QList<Run> runs;

    static int enterSpan(MD_SPANTYPE type, void* detail, void* self) {
        static_cast<RunCollector*>(self)->span(type, detail, +1);
        return 0;
    }
    static int leaveSpan(MD_SPANTYPE type, void* detail, void* self) {
        static_cast<RunCollector*>(self)->span(type, detail, -1);
        return 0;
    }
    static int enterOrLeaveBlock(MD_BLOCKTYPE, void*, void*) { return 0; }
    static int text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* self) {
        auto* collector = static_cast<RunCollector*>(self);
        if (type == MD_TEXT_NULLCHAR)
            collector->append(QString(QChar::ReplacementCharacter));
        else if (type == MD_TEXT_BR || type == MD_TEXT_SOFTBR)
            collector->append(QStringLiteral(" "));
        else // normal text, code, and entities kept as written
            collector->append(QString::fromUtf8(text, qsizetype(size)));
        return 0;
    }

    void append(const QString& text) {
        QTextCharFormat format = m_base;
        QFont font = m_base.font();
        if (m_code > 0) {
            const qreal size = font.pointSizeF();
            font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            font.setPointSizeF(size);
            font.setWeight(QFont::Normal);
        } else {
            if (m_strong > 0)
                font.setBold(true);
            if (m_emphasis > 0)
                font.setItalic(true);
        }
        format.setFont(font);
        if (!m_links.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(m_links.last());
        }
        if (!runs.isEmpty() && runs.last().format == format)
            runs.last().text += text;
        else
            runs.append({text, format});
    }

private:
    void span(MD_SPANTYPE type, void* detail, int step) {
        switch (type) {
        case MD_SPAN_STRONG:
            m_strong += step;
            break;
        case MD_SPAN_EM:
            m_emphasis += step;
            break;
        case MD_SPAN_CODE:
            m_code += step;
            break;
        case MD_SPAN_A:
            if (step > 0) {
                const MD_ATTRIBUTE& href = static_cast<MD_SPAN_A_DETAIL*>(detail)->href;
                m_links.append(QString::fromUtf8(href.text, qsizetype(href.size)));
            } else if (!m_links.isEmpty()) {
                m_links.removeLast();
            }
            break;
        default:
            break;
        }
    }

    QTextCharFormat m_base;
    int m_strong = 0;
    int m_emphasis = 0;
    int m_code = 0;
    QStringList m_links;
};

/**
 * The parser reads documents, not inline text: a line such as "# x", "> x", "- x", "1. x", "---", "```"
 * or "[x]: y" would become a heading, quote, list, rule, fence or link definition and lose its marker.
 * Escaping the marker keeps it as text while leaving inline syntax that starts the line ("*x*") alone.
 */
QString withBlockMarkerEscaped(const QString& text) {
    static const QRegularExpression orderedMarker(QStringLiteral("^\\d{1,9}(?=[.)](?:[ \\t]|$))"));
    static const QRegularExpression thematicBreak(QStringLiteral("^(?:[*_][ \\t]*){3,}$"));
    static const QRegularExpression asteriskItem(QStringLiteral("^\\*(?:[ \\t]|$)"));
    static const QRegularExpression fence(QStringLiteral("^(?:~~~|```[^`]*$)"));
    static const QRegularExpression linkDefinition(QStringLiteral("^\\[[^\\]]+\\]:"));
    static const QString alwaysBlockMarkers = QStringLiteral("#>-+");

    if (text.isEmpty())
        return text;
    if (alwaysBlockMarkers.contains(text.front()) || asteriskItem.match(text).hasMatch() ||
        thematicBreak.match(text).hasMatch() || fence.match(text).hasMatch() || linkDefinition.match(text).hasMatch())
        return u'\\' + text;
    if (const QRegularExpressionMatch number = orderedMarker.match(text); number.hasMatch()) {
        QString escaped = text;
        return escaped.insert(number.capturedLength(), u'\\');
    }
    return text;
}

/**
 * Whether the parser would hand `text` back as one run of itself: nothing in it can open inline syntax, an entity,
 * an escape or a line break, and its ends hold neither the white space the parser trims nor a block marker.
 * Most lines of a note are such prose, and they are spared the parse.
 */
bool isPlainProse(const QString& text) {
    static const QString inlineSyntax = QStringLiteral("\\`*_~[]<>!&|");
    static const QString leadingMarkers = QStringLiteral("#>-+=:");
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace() || text.front().isDigit() ||
        leadingMarkers.contains(text.front()))
        return false;
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        // Control characters take in tabs, line breaks and NUL; a lone surrogate would not survive UTF-8.
        return c.unicode() < 0x20 || c.isSurrogate() || inlineSyntax.contains(c);
    });
}

} // namespace

void insertInlineMarkdown(QTextCursor& cursor, const QString& text, const QTextCharFormat& base) {
    RunCollector collector(base);
    if (isPlainProse(text)) {
        collector.append(text);
        cursor.insertText(text, collector.runs.first().format);
        return;
    }
    MD_PARSER parser{};
    parser.flags = MD_FLAG_NOHTML | MD_FLAG_NOINDENTEDCODEBLOCKS;
    parser.enter_block = &RunCollector::enterOrLeaveBlock;
    parser.leave_block = &RunCollector::enterOrLeaveBlock;
    parser.enter_span = &RunCollector::enterSpan;
    parser.leave_span = &RunCollector::leaveSpan;
    parser.text = &RunCollector::text;

    const QByteArray source = withBlockMarkerEscaped(text).toUtf8();
    if (md_parse(source.constData(), MD_SIZE(source.size()), &parser, &collector) != 0) {
        cursor.insertText(text, base);
        return;
    }
    for (const Run& run : std::as_const(collector.runs))
        cursor.insertText(run.text, run.format);
}

} // namespace vantrel
