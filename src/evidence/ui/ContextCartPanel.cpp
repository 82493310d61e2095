// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/ui/ContextCartPanel.h"

#include "evidence/ContextCart.h"
#include "evidence/ui/SnippetRow.h"
#include "platform/ui/PlainLabel.h"
#include "session/SessionStore.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel {

namespace {

// accent rgb(51,87,79), ink rgb(36,56,56), title ink rgb(33,56,56); the panel is always drawn light.
const char* panelStyle = R"(
QFrame#contextCart QLabel { color: rgb(36,56,56); }
QLabel#cartTitle { color: rgb(33,56,56); font-size: 12pt; font-weight: 700; letter-spacing: 1.5px; }
QLabel#cartCaption, QLabel#cartTotal { color: rgb(79,94,91); font-size: 12pt; font-weight: 500; }
QLabel#newSnippetTitle { color: rgb(79,94,91); font-size: 11pt; font-weight: 700; letter-spacing: 1.4px; }
QFrame#cartNotice { background: rgb(252,245,214); border-radius: 9px; }
QFrame#cartNotice QLabel, QToolButton#cartNoticeDismiss { color: rgb(140,97,13); font-size: 11pt; font-weight: 500; }
QFrame#cartEmpty { border: 1px dashed rgba(36,56,56,64); border-radius: 12px; }
QLabel#cartEmptyLine { color: rgb(79,94,91); font-size: 13pt; font-weight: 500; }
QPlainTextEdit#cartDraft { background: rgb(247,250,250); border-radius: 10px; border: 1px solid rgba(51,87,79,46);
    padding: 8px; font-size: 13pt; }
QPushButton#cartPdf { color: rgb(51,87,79); font-size: 12pt; font-weight: 600; border: none; background: transparent;
    text-align: left; }
QLabel#cartPreview { color: rgb(79,94,91); font-size: 11pt; font-weight: 500; }
QLabel#cartRejection { color: rgb(204,0,0); font-size: 11pt; font-weight: 500; }
QLabel#cartSuccess { color: rgb(51,87,79); font-size: 11pt; font-weight: 500; }
QPushButton#cartReset { color: rgb(79,94,91); font-size: 12pt; font-weight: 600; border: none;
    background: transparent; }
QPushButton#cartReset:disabled { color: rgba(36,56,56,70); }
QPushButton#cartAdd { font-size: 13pt; font-weight: 600; border: none; border-radius: 10px; padding: 8px;
    background: rgb(224,250,240); color: rgb(51,87,79); }
QPushButton#cartAdd:disabled { background: rgb(240,242,242); color: rgb(79,94,91); }
QToolButton#cartClose { color: rgb(79,94,91); font-size: 11pt; font-weight: 700; border: none; }
)";

// A burst of keystrokes pays for one clean-up of the draft, which takes a noticeable while for a long report.
constexpr int previewDelayMs = 150;

// Groups digits the way the default locale does, so 12500 reads "12,500" under US English. Every
// character count shown in the panel goes through here; the snippet limit is printed without
// grouping.
QString grouped(qint64 value) { return QLocale().toString(value); }

// The object name ties a label to its rule in panelStyle. A name without a rule there gets just
// the general ink colour of QFrame#contextCart QLabel. The text starts empty and is set by the
// caller or by refresh().
QLabel* textLine(const QString& objectName, QWidget* parent) {
    QLabel* label = plainLabel(QString(), parent);
    label->setObjectName(objectName);
    return label;
}

} // namespace

// The cart and its session are held by reference and must outlive the panel. Members are
// initialised in the order the header declares them, so m_notice has to stay declared before
// m_noticeText and m_noticeDismiss, which take it as their parent.
ContextCartPanel::ContextCartPanel(ContextCart& cart, std::optional<QString> fileNotice, QWidget* parent)
    : QFrame(parent), m_cart(cart), m_session(cart.session()), m_fileNotice(std::move(fileNotice)),
      m_caption(textLine(QStringLiteral("cartCaption"), this)), m_notice(new QFrame(this)),
      m_noticeText(textLine(QStringLiteral("cartNoticeText"), m_notice)), m_noticeDismiss(new QToolButton(m_notice)),
      m_empty(new QFrame(this)), m_rowsColumn(new QVBoxLayout), m_draft(new QPlainTextEdit(this)),
      m_pdf(new QPushButton(QStringLiteral("Add a PDF file"), this)),
      m_preview(textLine(QStringLiteral("cartPreview"), this)),
      m_rejection(textLine(QStringLiteral("cartRejection"), this)),
      m_success(textLine(QStringLiteral("cartSuccess"), this)), m_total(textLine(QStringLiteral("cartTotal"), this)),
      m_reset(new QPushButton(QStringLiteral("Reset cart"), this)),
      m_add(new QPushButton(QStringLiteral("Add to cart"), this)), m_close(new QToolButton(this)) {
    // The first selector in panelStyle matches this name; with another name the labels would lose
    // their ink colour.
    setObjectName(QStringLiteral("contextCart"));
    setStyleSheet(QString::fromLatin1(panelStyle));
    QPalette light = palette();
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, QColor(36, 56, 56));
    // The draft's text and placeholder come from the palette: a style sheet colour would fade the placeholder.
    light.setColor(QPalette::Text, QColor(36, 56, 56));
    light.setColor(QPalette::PlaceholderText, QColor(79, 94, 91));
    setPalette(light);
    // Done before the session's signal is connected and before the first refresh(), so the first
    // texts already show the resolved limit.
    m_cart.resolveContextCartLimit();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* title = textLine(QStringLiteral("cartTitle"), this);
    title->setText(QStringLiteral("CONTEXT CART"));
    header->addWidget(title);
    header->addStretch();
    m_close->setObjectName(QStringLiteral("cartClose"));
    m_close->setText(QStringLiteral("\u2715"));
    m_close->setFixedSize(22, 22);
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setAutoRaise(true);
    connect(m_close, &QToolButton::clicked, this, &ContextCartPanel::closeRequested);
    header->addWidget(m_close);
    column->addLayout(header);
    column->addWidget(m_caption);

    m_notice->setObjectName(QStringLiteral("cartNotice"));
    m_notice->setCursor(Qt::PointingHandCursor);
    auto* noticeRow = new QHBoxLayout(m_notice);
    noticeRow->setContentsMargins(9, 9, 9, 9);
    noticeRow->setSpacing(6);
    auto* info = textLine(QStringLiteral("cartNoticeSymbol"), m_notice);
    info->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(11, 11));
    noticeRow->addWidget(info, 0, Qt::AlignTop);
    noticeRow->addWidget(m_noticeText, 1);
    m_noticeDismiss->setObjectName(QStringLiteral("cartNoticeDismiss"));
    m_noticeDismiss->setText(QStringLiteral("\u2715"));
    m_noticeDismiss->setAccessibleName(QStringLiteral("Dismiss notice"));
    m_noticeDismiss->setAutoRaise(true);
    noticeRow->addWidget(m_noticeDismiss, 0, Qt::AlignTop);
    // The whole banner dismisses it, as the button beside the text does.
    m_notice->installEventFilter(this);
    // The label lies over the banner and gets the mouse events in its own area first, so it is
    // watched as well.
    m_noticeText->installEventFilter(this);
    connect(m_noticeDismiss, &QToolButton::clicked, this, &ContextCartPanel::dismissNotice);
    column->addWidget(m_notice);

    m_empty->setObjectName(QStringLiteral("cartEmpty"));
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(0, 18, 0, 18);
    emptyColumn->setSpacing(6);
    for (const QString& line :
         {QStringLiteral("Nothing saved yet."), QStringLiteral("Paste reference text, then choose Add to cart.")}) {
        auto* label = textLine(QStringLiteral("cartEmptyLine"), m_empty);
        label->setText(line);
        label->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(label);
    }
    column->addWidget(m_empty);
    // The column was made without a parent; adding it to the outer layout hands over its
    // ownership. rebuildRows() puts the snippets in later.
    m_rowsColumn->setSpacing(8);
    column->addLayout(m_rowsColumn);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: rgba(36,56,56,40);"));
    column->addWidget(divider);

    auto* draftSection = new QVBoxLayout;
    draftSection->setSpacing(6);
    auto* newTitle = textLine(QStringLiteral("newSnippetTitle"), this);
    newTitle->setText(QStringLiteral("NEW SNIPPET"));
    draftSection->addWidget(newTitle);
    m_draft->setObjectName(QStringLiteral("cartDraft"));
    m_draft->setAccessibleName(QStringLiteral("New snippet"));
    m_draft->setPlaceholderText(QStringLiteral("Paste a referral, discharge summary, results or medication list"));
    m_draft->setMinimumHeight(90);
    // Long text scrolls inside the editor, so typing doesn't change the height of the panel.
    m_draft->setFixedHeight(110);
    // Tab moves on to the next control instead of putting a tab character into the draft.
    m_draft->setTabChangesFocus(true);
    // Each start() restarts the countdown, so the clean-up begins 150 ms after the last change and
    // not once for each keystroke.
    m_previewDelay.setSingleShot(true);
    m_previewDelay.setInterval(previewDelayMs);
    connect(&m_previewDelay, &QTimer::timeout, this, &ContextCartPanel::startPreviewCleanup);
    // textChanged also fires for the clear() in addDraft(); the flag lets refreshDraftPreview()
    // tell that from typing.
    connect(m_draft, &QPlainTextEdit::textChanged, this, [this] { refreshDraftPreview(!m_clearingDraft); });
    draftSection->addWidget(m_draft);
    m_pdf->setObjectName(QStringLiteral("cartPdf"));
    m_pdf->setCursor(Qt::PointingHandCursor);
    m_pdf->setIcon(QIcon::fromTheme(QStringLiteral("document-import"), style()->standardIcon(QStyle::SP_FileIcon)));
    connect(m_pdf, &QPushButton::clicked, this, &ContextCartPanel::importPdfRequested);
    draftSection->addWidget(m_pdf, 0, Qt::AlignLeft);
    draftSection->addWidget(m_preview);
    draftSection->addWidget(m_rejection);
    draftSection->addWidget(m_success);
    column->addLayout(draftSection);

    auto* footer = new QVBoxLayout;
    footer->setSpacing(10);
    auto* totals = new QHBoxLayout;
    totals->addWidget(m_total, 1);
    m_total->setWordWrap(false);
    m_reset->setObjectName(QStringLiteral("cartReset"));
    // A rejection about missing room no longer holds once the cart is empty, so it goes too. The
    // draft stays as it is. The rows and the total follow when the session reports its contextCart
    // field changed.
    connect(m_reset, &QPushButton::clicked, this, [this] {
        m_cart.resetContextCart();
        setMessage(m_rejection, std::nullopt);
    });
    totals->addWidget(m_reset);
    footer->addLayout(totals);
    m_add->setObjectName(QStringLiteral("cartAdd"));
    m_add->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
    connect(m_add, &QPushButton::clicked, this, &ContextCartPanel::addDraft);
    footer->addWidget(m_add);
    column->addLayout(footer);

    // setMessage() is what shows or hides the rejection and success lines; refresh() doesn't touch
    // them, so they have to start hidden here.
    m_preview->hide();
    m_rejection->hide();
    m_success->hide();
    // Changes made elsewhere, such as a finished import or a new limit, reach the panel through
    // this signal as well as its own edits. With the panel as context object, the connection ends
    // when the panel is destroyed.
    connect(&m_session, &SessionStore::fieldChanged, this, [this](SessionStore::Field field) {
        if (field == SessionStore::Field::contextCart || field == SessionStore::Field::contextCartMaxCharacters ||
            field == SessionStore::Field::pdfImportStatus)
            refresh();
    });
    refresh();
}

ContextCartPanel::~ContextCartPanel() { m_previewCleanup.cancel(); }

void ContextCartPanel::dismissNotice() {
    m_fileNotice.reset();
    refresh();
    // Emitted last, when the notice is cleared and the banner hidden, so a receiver finds the
    // panel in its final state.
    Q_EMIT fileNoticeDismissed();
}

// Watches the banner and its text for a mouse release. Returning true ends the handling there: a
// release on the text doesn't travel on to the banner and dismiss the notice a second time.
bool ContextCartPanel::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == m_notice || watched == m_noticeText) && event->type() == QEvent::MouseButtonRelease) {
        dismissNotice();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// Reads the limit from the session on each call, so captions and rejections name the one in force
// at that moment.
QString ContextCartPanel::limitText() const { return grouped(m_session.contextCartMaxCharacters()); }

// The limit itself may be reached but not passed: with a limit of 20,000 and 18,500 characters in
// the cart, a cleaned draft of 1,500 fits and one of 1,501 does not. A blank draft has a count of
// 0 and fails the first test.
bool ContextCartPanel::canAddDraft() const {
    return m_draftCleanedCount >= 1 && m_session.contextCart().size() < ContextCart::cartSnippetLimit &&
           m_cart.contextCartTotalCharacters() + m_draftCleanedCount <= m_session.contextCartMaxCharacters();
}

// The two busy states don't overlap: an edit cancels the clean-up before it starts the timer, and
// the single-shot timer is no longer active when its timeout starts the next clean-up.
ContextCartPanel::PreviewState ContextCartPanel::previewState() const {
    if (m_previewDelay.isActive())
        return PreviewState::waiting;
    return m_previewCleanup.isRunning() ? PreviewState::cleaning : PreviewState::current;
}

// Runs on each change of the draft. A blank draft is settled at once with zero counts. For other
// text the counts of the previous draft stay in place until the new clean-up reports, so the total
// and the Add button don't flicker while typing.
void ContextCartPanel::refreshDraftPreview(bool changedByClinician) {
    // A clean-up still running is for an older draft: its result must not replace what follows.
    m_previewCleanup.cancel();
    // Typing clears the success line but not the rejection, which stays until the next add, reset
    // or switch of a snippet's text.
    if (changedByClinician)
        setMessage(m_success, std::nullopt);
    if (m_draft->toPlainText().trimmed().isEmpty()) {
        // A countdown left over from earlier text would otherwise start a clean-up for a draft
        // that is now blank.
        m_previewDelay.stop();
        m_draftCleanedCount = 0;
        m_draftCleanupSaving = 0;
        refresh();
        return;
    }
    m_previewDelay.start();
}

// Called when the pause in typing is over. The text is copied here, on the GUI thread, because the
// pool thread must not touch the editor.
void ContextCartPanel::startPreviewCleanup() {
    const QString draft = m_draft->toPlainText().trimmed();
    const Task cleanup = Task::start();
    // The member lets a later edit or the destructor cancel this run, while the callback below
    // keeps its own handle to the same task.
    m_previewCleanup = cleanup;
    runInBackground<ContextCart::DraftCount>(
        this, cleanup.token(),
        [draft](const CancelToken& token) {
            // Overtaken by a newer draft before a pool thread took it up: not worth cleaning.
            return token.isCancelled() ? ContextCart::DraftCount{} : ContextCart::countDraft(draft);
        },
        [this, cleanup](ContextCart::DraftCount counts) {
            // Finished before refresh(), so that previewState() no longer answers "cleaning" when
            // the new counts are shown.
            cleanup.finish();
            // With cleaned = 3,800 and removed = 1,200, the preview says 1,200 characters will go
            // and 3,800 are kept, and the total grows by 3,800.
            m_draftCleanedCount = counts.cleaned;
            m_draftCleanupSaving = counts.removed;
            refresh();
        });
}

// Hands the raw text to the cart, whose answer decides; the preview's counts play no part. On a
// refusal the draft stays in the editor, so it can be shortened and tried again.
void ContextCartPanel::addDraft() {
    using Kind = ContextCart::SnippetAddResult::Kind;
    const ContextCart::SnippetAddResult result = m_cart.addSnippet(m_draft->toPlainText());
    switch (result.kind) {
    case Kind::added:
        // Add turns itself off with the draft cleared: the keyboard stays where the next snippet goes.
        m_draft->setFocus(Qt::OtherFocusReason);
        // clear() emits textChanged before it returns, which runs refreshDraftPreview(): it
        // cancels the clean-up, stops the timer and sets both counts to 0. Without that the total
        // would count the text twice, once in the cart and once as a draft.
        m_clearingDraft = true;
        m_draft->clear();
        m_clearingDraft = false;
        setMessage(m_rejection, std::nullopt);
        // The success line appears only when the clean-up took something out; otherwise a line
        // left from an earlier add is hidden.
        setMessage(m_success, result.removedCharacters >= 1
                                  ? std::optional(QStringLiteral("Added, %1 characters of paperwork removed.")
                                                      .arg(grouped(result.removedCharacters)))
                                  : std::nullopt);
        break;
    case Kind::exceedsLimit:
        setMessage(m_rejection, QStringLiteral("Snippet would exceed the %1-character limit.").arg(limitText()));
        break;
    case Kind::cartFull:
        setMessage(
            m_rejection,
            QStringLiteral("Cart is full (%1 snippets max).").arg(QString::number(ContextCart::cartSnippetLimit)));
        break;
    // Nothing to add is no error, so any older rejection is cleared and no new one is shown.
    case Kind::empty:
        setMessage(m_rejection, std::nullopt);
        break;
    }
    refresh();
}

// Returns without a change when the snippet is gone from the cart or was never cleaned, as there
// is no other text to switch to.
void ContextCartPanel::toggleSnippetText(const QUuid& snippetId) {
    const auto found = std::find_if(m_session.contextCart().cbegin(), m_session.contextCart().cend(),
                                    [&](const Snippet& snippet) { return snippet.id == snippetId; });
    if (found == m_session.contextCart().cend() || !found->cleanup)
        return;
    // The direction comes from the text itself: a body that differs from the stored original is
    // the cleaned one, so the switch goes to the original, and the other way round. It is worked
    // out before the switch, which changes the cart that `found` points into.
    const bool toOriginal = found->body != found->cleanup->original;
    setMessage(m_success, std::nullopt);
    // A false result is reported as a lack of room, worded for the direction that was tried.
    if (m_cart.switchSnippetText(snippetId, toOriginal))
        setMessage(m_rejection, std::nullopt);
    else
        setMessage(m_rejection,
                   toOriginal ? QStringLiteral("The original doesn't fit in the %1-character cart.").arg(limitText())
                              : QStringLiteral("No room left in the %1-character cart.").arg(limitText()));
}

// No value hides the line, so it takes no room in the layout. An empty string would still count as
// a message and leave a blank line.
void ContextCartPanel::setMessage(QLabel* line, const std::optional<QString>& text) {
    line->setText(text.value_or(QString()));
    line->setVisible(text.has_value());
}

QSize ContextCartPanel::sizeHint() const {
    // Its wrapped lines are laid out at the width it is shown at; the popover that holds it narrows it only to
    // make room for a scroll bar.
    return {preferredWidth, layout()->totalHeightForWidth(preferredWidth)};
}

// refresh() also runs for draft counts and import status, so the rows are rebuilt only when the
// cart differs from the copy last shown. Otherwise widgets, and the keyboard focus in them, would
// be replaced for no reason.
void ContextCartPanel::rebuildRows() {
    if (m_session.contextCart() == m_shownCart && m_rows.size() == m_shownCart.size())
        return;
    m_shownCart = m_session.contextCart();
    // A row may be in the middle of its own click: it leaves the layout now and is deleted afterwards.
    for (SnippetRow* row : std::as_const(m_rows)) {
        // Deletion waits for the event loop; without hide() the old row would stay visible over
        // the new ones until then.
        row->hide();
        m_rowsColumn->removeWidget(row);
        row->deleteLater();
    }
    m_rows.clear();
    for (const Snippet& snippet : m_shownCart) {
        auto* row = new SnippetRow(snippet, this);
        // The handlers keep a copy of the id, because the snippet in m_shownCart is replaced at
        // the next rebuild while a click may still be under way.
        const QUuid id = snippet.id;
        connect(row, &SnippetRow::switchRequested, this, [this, id] { toggleSnippetText(id); });
        connect(row, &SnippetRow::removeRequested, this, [this, id] { m_cart.removeSnippet(id); });
        m_rowsColumn->addWidget(row);
        m_rows.append(row);
    }
}

// Sets the parts from the session, the cart and the draft counts without relying on what they
// showed before, so it can be called after any change and more than once.
void ContextCartPanel::refresh() {
    m_caption->setText(QStringLiteral("Resets when you start a dictation. Up to %1 snippets / %2 characters.")
                           .arg(QString::number(ContextCart::cartSnippetLimit), limitText()));
    m_notice->setVisible(m_fileNotice.has_value());
    m_noticeText->setText(m_fileNotice.value_or(QString()));
    const bool empty = m_session.contextCart().isEmpty();
    m_empty->setVisible(empty);
    rebuildRows();

    m_preview->setVisible(m_draftCleanupSaving >= 1);
    m_preview->setText(
        QStringLiteral("Cleanup will remove %1 characters of page headers, footers and paperwork (%2 kept).")
            .arg(grouped(m_draftCleanupSaving), grouped(m_draftCleanedCount)));
    // This is the same sum canAddDraft() tests: 12,000 in the cart and a cleaned draft of 3,800
    // show "15,800 / 20,000 characters". It may go over the limit, and Add is then disabled.
    m_total->setText(QStringLiteral("%1 / %2 characters")
                         .arg(grouped(m_cart.contextCartTotalCharacters() + m_draftCleanedCount), limitText()));
    m_reset->setEnabled(!empty);
    m_add->setEnabled(canAddDraft());
    // One import at a time: a file chosen meanwhile would have to wait.
    const bool importing = m_session.pdfImportStatus().has_value();
    // The button comes back when the session clears pdfImportStatus, since that field is among
    // those the constructor listens for.
    m_pdf->setEnabled(!importing);
    m_pdf->setToolTip(importing ? QStringLiteral("A PDF is being imported. Add the next one when it has finished.")
                                : QStringLiteral("Extract a PDF's text into the cart (scanned pages are read with text "
                                                 "recognition on this computer)"));
}

} // namespace vantrel
