// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/ui/SnippetRow.h"

#include "core/Graphemes.h"
#include "platform/ui/ClampedLabel.h"
#include "platform/ui/ElidedLabel.h"
#include "platform/ui/PlainLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// Builds the row for one cart snippet: its source line, its text, its length and, if it was
// cleaned up, a caption and a button for changing between the two texts. The constructor does all
// the work from the snippet it is given and the row does not update itself afterwards. Clicks on
// the switch and remove buttons are only passed on as switchRequested and removeRequested, so
// acting on them is up to the receiver, with m_id kept to tell which snippet the row stands for.
QString grouped(qint64 value) { return QLocale().toString(value); }

QLabel* colouredLabel(const QString& text, int pointSize, QFont::Weight weight, const QString& colour,
                      QWidget* parent) {
    QLabel* label = plainLabel(text, parent, {.pointSize = pointSize, .weight = weight});
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    return label;
}

// The fallback has no case for pasted text, because the constructor asks for a title only for the
// other sources.
QString sourceTitle(const Snippet& snippet) {
    if (!snippet.title.isEmpty())
        return snippet.title;
    return snippet.source == SnippetSource::pdf ? QStringLiteral("PDF") : QStringLiteral("Evidence");
}

} // namespace

// A pasted snippet has no source line, so its ClampedLabel is given 3 where the others get 2.
// Lengths are counted in graphemes, so a letter with a combining accent counts once.
SnippetRow::SnippetRow(const Snippet& snippet, QWidget* parent)
    : QFrame(parent), m_id(snippet.id), m_body(new ClampedLabel(snippet.source == SnippetSource::pasted ? 3 : 2, this)),
      m_characters(colouredLabel(grouped(graphemes::count(snippet.body)) + QStringLiteral(" chars"), 10, QFont::Medium,
                                 QStringLiteral("rgb(79,94,91)"), this)),
      m_truncated(colouredLabel(QStringLiteral("truncated to fit"), 10, QFont::DemiBold,
                                QStringLiteral("rgb(154,79,0)"), this)),
      m_remove(new QToolButton(this)) {
    setObjectName(QStringLiteral("snippetRow"));
    // The selector names this object because QLabel is itself a QFrame: a bare QFrame rule would
    // draw the background and border around the labels inside as well.
    setStyleSheet(QStringLiteral("QFrame#snippetRow { background: rgb(237,247,242); border-radius: 10px;"
                                 " border: 1px solid rgba(51,87,79,38); }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    auto* info = new QVBoxLayout;
    info->setSpacing(3);
    row->addLayout(info, 1);

    if (snippet.source != SnippetSource::pasted) {
        auto* line = new QHBoxLayout;
        line->setSpacing(5);
        auto* symbol = new QLabel(this);
        // The standard icon steps in when the desktop's icon theme has none of that name.
        const QIcon icon =
            snippet.source == SnippetSource::pdf
                ? QIcon::fromTheme(QStringLiteral("application-pdf"), style()->standardIcon(QStyle::SP_FileIcon))
                : QIcon::fromTheme(QStringLiteral("accessories-dictionary"),
                                   style()->standardIcon(QStyle::SP_FileDialogDetailedView));
        symbol->setPixmap(icon.pixmap(11, 11));
        line->addWidget(symbol);
        const QString title = sourceTitle(snippet);
        auto* source = new ElidedLabel(title, this);
        QFont sourceFont = source->font();
        sourceFont.setPointSize(12);
        sourceFont.setWeight(QFont::DemiBold);
        source->setFont(sourceFont);
        source->setStyleSheet(QStringLiteral("color: rgb(36,56,56);"));
        // Shortened in the middle, so that both the start and the extension of a long file name show.
        source->setElideMode(Qt::ElideMiddle);
        source->setMinimumWidth(40);
        // Ignored keeps a long title's size hint from widening the row; the label takes the space
        // left over, down to the minimum of 40.
        source->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_source = source;
        line->addWidget(m_source, 1);
        info->addLayout(line);
    }

    QFont bodyFont = m_body->font();
    bodyFont.setPointSize(12);
    m_body->setFont(bodyFont);
    m_body->setStyleSheet(QStringLiteral("color: rgb(36,56,56);"));
    m_body->setText(snippet.body);
    info->addWidget(m_body);

    m_characters->setWordWrap(false);
    m_truncated->setWordWrap(false);
    auto* lengths = new QHBoxLayout;
    lengths->setSpacing(6);
    lengths->addWidget(m_characters);
    lengths->addWidget(m_truncated);
    m_truncated->setVisible(snippet.truncated);
    lengths->addStretch();
    info->addLayout(lengths);

    if (snippet.cleanup) {
        const SnippetCleanup& cleanup = *snippet.cleanup;
        // Which text is in use is worked out by comparing, not stored: a body equal to the
        // original counts as cleanup off, also when cleaning changed nothing. With 900 characters
        // cleaned from 1200 and the cleaned text in use, the caption gives both lengths and the
        // button offers the original.
        m_showsOriginal = snippet.body == cleanup.original;
        const QString caption =
            m_showsOriginal
                ? QStringLiteral("Original, %1 chars (cleanup off)").arg(grouped(graphemes::count(cleanup.original)))
                : QStringLiteral("Cleaned: %1 \u2192 %2 chars")
                      .arg(grouped(graphemes::count(cleanup.original)), grouped(graphemes::count(cleanup.cleaned)));
        m_cleanupCaption = colouredLabel(caption, 10, QFont::Medium, QStringLiteral("rgba(51,87,79,204)"), this);
        info->addWidget(m_cleanupCaption);
    }
    row->addSpacing(4);

    if (snippet.cleanup) {
        // The button names the text that a click would change to, the opposite of what the caption
        // describes.
        m_switch =
            new QPushButton(m_showsOriginal ? QStringLiteral("Use cleaned") : QStringLiteral("Use original"), this);
        m_switch->setFlat(true);
        m_switch->setCursor(Qt::PointingHandCursor);
        m_switch->setToolTip(m_showsOriginal
                                 ? QStringLiteral("Send the cleaned text (page headers, footers and paperwork removed)")
                                 : QStringLiteral("Send the text exactly as added, without cleanup"));
        m_switch->setStyleSheet(QStringLiteral("QPushButton { color: rgb(51,87,79); font-size: 10pt; font-weight: 600;"
                                               " border: none; background: transparent; }"));
        connect(m_switch, &QPushButton::clicked, this, &SnippetRow::switchRequested);
        row->addWidget(m_switch, 0, Qt::AlignTop);
    }

    m_remove->setText(QStringLiteral("\u2715"));
    m_remove->setAutoRaise(true);
    m_remove->setAccessibleName(QStringLiteral("Remove snippet"));
    m_remove->setToolTip(QStringLiteral("Remove snippet"));
    m_remove->setStyleSheet(QStringLiteral("QToolButton { color: rgb(79,94,91); font-size: 13pt; border: none; }"));
    connect(m_remove, &QToolButton::clicked, this, &SnippetRow::removeRequested);
    row->addWidget(m_remove, 0, Qt::AlignTop);
}

} // namespace vantrel
