// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/NativeTextEditor.h"

#include "core/Settings.h"
#include "editor/NoteFont.h"
#include "editor/PhraseMatches.h"
#include "editor/VisualLines.h"
#include "editor/ui/EditorEditTarget.h"
#include "editor/ui/LineNumberRulerView.h"
#include "editor/ui/MicCaretIndicator.h"
#include "editor/ui/ViewportBackdrop.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <utility>

namespace vantrel {

namespace {

const QColor selectionBackground = QColor::fromRgbF(0.2f, 0.34f, 0.31f, 0.25f);
const QColor& highlightColour(MedicationHighlight::Kind kind) {
    static const QColor invented = QColor::fromRgbF(0.82f, 0.2f, 0.22f, 0.33f);
    static const QColor uncertain = QColor::fromRgbF(1.0f, 0.84f, 0.4f, 0.55f);
    return kind == MedicationHighlight::Kind::invented ? invented : uncertain;
}

/// Menu titles show drug names as written: "&" must not turn into a mnemonic.
QString menuTitle(QString text) { return text.replace(u'&', QStringLiteral("&&")); }

QTextCursor selection(QTextDocument* document, TextRange range) {
    QTextCursor cursor(document);
    cursor.setPosition(range.location);
    cursor.setPosition(range.end(), QTextCursor::KeepAnchor);
    return cursor;
}

/**
 * The last item of a step the host inserted. The document joins typing onto the insertion that ends an edit
 * block, so keys typed after dictated text would be undone with it; after this item they start a step of their
 * own. It changes nothing when undone or redone.
 */
class HostStepEnd final : public QAbstractUndoItem {
public:
    void undo() override {}
    void redo() override {}
};

const QColor flashBackground = QColor::fromRgbF(1.0f, 0.9f, 0.2f, 0.6f);
constexpr int flashMilliseconds = 700;
constexpr int caretWidth = 1;

} // namespace

NativeTextEditor::NativeTextEditor(QWidget* parent) : TabAwareTextEdit(TabKey::typesTab, parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setCursorWidth(caretWidth);
    viewport()->setAutoFillBackground(false);
    new ViewportBackdrop(*viewport());

    m_ruler = new LineNumberRulerView(this);
    m_ruler->hide();
    connect(m_ruler, &LineNumberRulerView::thicknessChanged, this, &NativeTextEditor::updateViewportMargins);

    // Always the light look, whatever the desktop's theme; the pane behind the editor shows through.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Highlight, selectionBackground);
    setPalette(colours);
    setTextColor(QColor::fromRgbF(0.14f, 0.22f, 0.22f));

    // The document announces a change before it moves the caret, and both before textChanged: the host
    // hears the new text first, then the caret, never a caret for text it has not seen.
    connect(document(), &QTextDocument::contentsChange, this, &NativeTextEditor::followContentsChange);
    connect(this, &QPlainTextEdit::textChanged, this, &NativeTextEditor::handleTextChanged);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &NativeTextEditor::handleSelectionChanged);
    connect(this, &QPlainTextEdit::selectionChanged, this, &NativeTextEditor::handleSelectionChanged);
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy != 0) {
            viewport()->update(); // the moved pixels took the backdrop along
            m_ruler->update();
            placeCaretIndicator();
        } else {
            m_ruler->update(0, rect.y(), m_ruler->width(), rect.height());
        }
    });
    connect(document(), &QTextDocument::undoCommandAdded, this, [this] {
        // A new step replaces every step that was undone before it, names included.
        const int depth = document()->availableUndoSteps();
        m_undoNames.removeIf([depth](const auto& entry) { return entry.key() >= depth; });
    });

    m_flashTimer.setSingleShot(true);
    m_flashTimer.setInterval(flashMilliseconds);
    connect(&m_flashTimer, &QTimer::timeout, this, [this] {
        m_flash.reset();
        updateExtraSelections();
    });

    setInsets(m_insets);
}

NativeTextEditor::~NativeTextEditor() = default;

QString NativeTextEditor::text() const { return m_text.text(); }

void NativeTextEditor::followContentsChange(int position, int removed, int added) {
    // Only the changed span is read: reading a long note out of the document on every keystroke costs
    // more than the rest of the keystroke. A change of the whole document counts the paragraph end the
    // document keeps after its text, which the text does not hold.
    const qsizetype oldLength = m_text.size();
    position = int(std::clamp<qsizetype>(position, 0, oldLength));
    removed = int(std::clamp<qsizetype>(removed, 0, oldLength - position));
    added = std::clamp(added, 0, std::max(0, textLength() - position));
    QTextCursor span(document());
    span.setPosition(position);
    span.setPosition(position + added, QTextCursor::KeepAnchor);
    // Raw, as selected: toPlainText() would also turn non-breaking spaces into spaces and so change the note.
    const QString inserted = span.selectedText().replace(QChar::ParagraphSeparator, u'\n');
    // A change of format alone replaces characters with the same ones.
    if (m_text.replace(position, removed, inserted))
        m_unreportedTextDiffers = true;
    // A document can announce several changes before its textChanged (one trimming it to its block limit, say).
    const TextChange change{position, removed, added};
    m_unreportedChange = m_unreportedChange ? m_unreportedChange->followedBy(change) : change;
}

int NativeTextEditor::textLength() const { return document()->characterCount() - 1; }

void NativeTextEditor::setText(const QString& text) {
    // Against the text kept in step, so a long note is not read out of the document only to find that the host
    // pushed back what the editor just reported.
    if (text == this->text()) {
        if (m_boundCursor && *m_boundCursor != textCursor().selectionStart())
            placeCaret(std::clamp(*m_boundCursor, 0, textLength()));
        return;
    }
    const int oldCaret = textCursor().selectionStart();
    const int oldLength = textLength();
    m_applyingText = true;
    setPlainText(text); // the document holds line breaks of other kinds as paragraphs, shown as "\n"
    m_applyingText = false;
    m_undoNames.clear(); // setPlainText() starts a fresh undo history

    const int newLength = textLength();
    const int caret = m_boundCursor ? std::clamp(*m_boundCursor, 0, newLength)
                                    : (oldCaret < oldLength ? std::min(oldCaret, newLength) : newLength);
    placeCaret(caret);
}

bool NativeTextEditor::applyChange(const TextChange& change, const QString& inserted, bool joinsLastStep) {
    const TextRange range{change.position, change.removed};
    if (change.added != inserted.size() || !range.fitsIn(textLength()))
        return false;
    QTextCursor cursor = selection(document(), range);
    m_applyingText = true;
    // Only onto a step of the host's that nothing has changed or undone since.
    if (joinsLastStep && m_lastHostStep == undoMark())
        cursor.joinPreviousEditBlock();
    else
        cursor.beginEditBlock();
    cursor.insertText(inserted);
    document()->appendUndoItem(new HostStepEnd);
    cursor.endEditBlock();
    m_applyingText = false;
    m_lastHostStep = undoMark();
    return m_text.mid(change.position, change.added) == inserted;
}

NativeTextEditor::UndoMark NativeTextEditor::undoMark() const {
    return {document()->availableUndoSteps(), document()->revision()};
}

void NativeTextEditor::setCursorLocation(std::optional<int> location) {
    m_boundCursor = location;
    if (location && *location != textCursor().selectionStart())
        placeCaret(std::clamp(*location, 0, textLength()));
}

void NativeTextEditor::placeCaret(int location) {
    QTextCursor cursor = textCursor();
    cursor.setPosition(location);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void NativeTextEditor::handleTextChanged() {
    const std::optional<TextChange> change = std::exchange(m_unreportedChange, std::nullopt);
    const bool textDiffers = std::exchange(m_unreportedTextDiffers, false);
    if (change)
        m_ruler->followChange(*change);
    m_ruler->update();
    findMedicationRanges();
    placeCaretIndicator();
    if (m_applyingText)
        return;
    if (!textDiffers) {
        reportCursorLocation();
        return;
    }
    const int location = textCursor().selectionStart();
    if (m_boundCursor)
        m_boundCursor = location;
    // Both are taken before either is told, so that a host changing the text meanwhile misleads neither. The
    // whole text moves the rest of a long note into place: it is built only for a host that listens.
    const bool wholeWanted = isSignalConnected(QMetaMethod::fromSignal(&NativeTextEditor::textEdited));
    const QString whole = wholeWanted ? text() : QString();
    const QString inserted = m_text.mid(change->position, change->added);
    if (wholeWanted)
        Q_EMIT textEdited(whole, location);
    Q_EMIT spanEdited(*change, inserted, location);
}

void NativeTextEditor::handleSelectionChanged() {
    placeCaretIndicator();
    if (!m_unreportedChange)
        reportCursorLocation();
}

void NativeTextEditor::reportCursorLocation() {
    if (m_applyingText || !m_boundCursor)
        return;
    const int location = textCursor().selectionStart();
    if (location != *m_boundCursor) {
        m_boundCursor = location;
        Q_EMIT cursorLocationEdited(location);
    }
}

void NativeTextEditor::setNoteFont(const QFont& font) {
    if (this->font() == font)
        return;
    setFont(font); // the ruler recounts in changeEvent()
    m_ruler->update();
    placeCaretIndicator();
}

void NativeTextEditor::setTextColor(const QColor& color) {
    if (color == m_textColor)
        return;
    m_textColor = color;
    QPalette colours = palette();
    colours.setColor(QPalette::Text, color);
    colours.setColor(QPalette::HighlightedText, color);
    setPalette(colours);
    QColor numbers = color;
    numbers.setAlphaF(0.4f);
    m_ruler->setNumberColor(numbers);
    m_ruler->update();
}

void NativeTextEditor::setInsets(const QSize& insets) {
    m_insets = insets;
    document()->setDocumentMargin(insets.width()); // announced as a change of the whole text, which the ruler follows
    updateViewportMargins();
}

void NativeTextEditor::setShowsLineNumbers(bool shows) {
    if (shows == showsLineNumbers())
        return;
    m_ruler->setVisible(shows);
    m_ruler->recount();
    updateViewportMargins();
}

bool NativeTextEditor::showsLineNumbers() const { return !m_ruler->isHidden(); }

void NativeTextEditor::followSettings(Settings& settings) {
    setShowsLineNumbers(settings.value(SettingsKeys::editorShowLineNumbers));
    setNoteFont(noteFont(settings));
    connect(&settings, &Settings::changed, this, [this, &settings](const QString& key) {
        if (key == SettingsKeys::editorShowLineNumbers.name)
            setShowsLineNumbers(settings.value(SettingsKeys::editorShowLineNumbers));
        else if (isNoteFontKey(key))
            setNoteFont(noteFont(settings));
    });
}

void NativeTextEditor::updateViewportMargins() {
    // The frame's inset is the document margin sideways; the taller vertical inset adds the difference.
    const int vertical = std::max(0, m_insets.height() - m_insets.width());
    setViewportMargins(showsLineNumbers() ? m_ruler->thickness() : 0, vertical, 0, vertical);
    layOutRuler();
}

void NativeTextEditor::layOutRuler() {
    const QRect area = contentsRect();
    m_ruler->setGeometry(area.left(), area.top(), m_ruler->thickness(), area.height());
}

void NativeTextEditor::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    layOutRuler();
    m_ruler->recount(); // the text may wrap at another width
    m_ruler->update();
    placeCaretIndicator();
}

void NativeTextEditor::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    // The document took the new font: every block wraps anew.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange)
        m_ruler->recount();
}

void NativeTextEditor::setRecording(bool recording) {
    if (recording != m_recording) {
        m_recording = recording;
        setCursorWidth(recording ? 0 : caretWidth);
        viewport()->update();
        if (recording) {
            m_caretIndicator = new MicCaretIndicator(viewport());
            m_caretIndicator->show();
        } else {
            delete m_caretIndicator;
            m_caretIndicator = nullptr;
        }
    }
    placeCaretIndicator();
}

void NativeTextEditor::placeCaretIndicator() {
    if (!m_caretIndicator)
        return;
    QTextCursor end = textCursor();
    end.setPosition(end.selectionEnd());
    const QRect caret = cursorRect(end);
    const int lineHeight = caret.height() < 4 ? fontMetrics().height() : caret.height();
    m_caretIndicator->move(caret.left() - 3, caret.top() + lineHeight / 2 - m_caretIndicator->height() / 2);
}

void NativeTextEditor::setEditTarget(EditorEditTarget* target) {
    m_editTarget = target;
    registerWithEditTarget();
}

void NativeTextEditor::registerWithEditTarget() {
    if (m_editTarget)
        m_editTarget->setTextView(this);
}

void NativeTextEditor::showEvent(QShowEvent* event) {
    QPlainTextEdit::showEvent(event);
    registerWithEditTarget();
}

void NativeTextEditor::hideEvent(QHideEvent* event) {
    QPlainTextEdit::hideEvent(event);
    // The host hid this editor (for the rendered note, say); a minimised window keeps its editor.
    if (!event->spontaneous() && m_editTarget && m_editTarget->textView() == this)
        m_editTarget->setTextView(nullptr);
}

void NativeTextEditor::setSmartEditCaptureHandler(SmartEditCaptureMenu::Handler handler) {
    m_captureMenu.setHandler(std::move(handler));
}

void NativeTextEditor::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu(event->pos());
    if (const QString name = undoActionName(); !name.isEmpty()) {
        if (QAction* undo = menu->findChild<QAction*>(QStringLiteral("edit-undo")))
            undo->setText(QStringLiteral("&Undo %1").arg(name));
    }
    m_captureMenu.insertItems(menu, textCursor());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool NativeTextEditor::replaceText(TextRange range, const QString& replacement, const QString& undoName) {
    if (isReadOnly() || !range.fitsIn(textLength()))
        return false;
    if (range.length == 0 && replacement.isEmpty())
        return true;
    QTextCursor cursor = selection(document(), range);
    cursor.beginEditBlock();
    cursor.insertText(replacement);
    cursor.endEditBlock();
    if (!undoName.isEmpty())
        m_undoNames.insert(document()->availableUndoSteps(), undoName);
    return true;
}

QString NativeTextEditor::undoActionName() const {
    return document()->isUndoAvailable() ? m_undoNames.value(document()->availableUndoSteps()) : QString();
}

void NativeTextEditor::selectRange(TextRange range) {
    const int length = textLength();
    QTextCursor cursor(document());
    cursor.setPosition(std::clamp(range.location, 0, length));
    cursor.setPosition(std::clamp(range.end(), 0, length), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void NativeTextEditor::flashRange(TextRange range) {
    m_flash = range;
    updateExtraSelections();
    m_flashTimer.start();
}

void NativeTextEditor::updateExtraSelections() {
    QList<QTextEdit::ExtraSelection> selections;
    for (const MedicationRange& marked : std::as_const(m_medicationRanges)) {
        QTextEdit::ExtraSelection highlight{selection(document(), marked.range), {}};
        highlight.format.setBackground(highlightColour(marked.highlight.kind));
        selections.append(highlight);
    }
    if (m_flash && m_flash->fitsIn(textLength())) {
        QTextEdit::ExtraSelection flash{selection(document(), *m_flash), {}};
        flash.format.setBackground(flashBackground);
        selections.append(flash);
    }
    setExtraSelections(selections);
}

void NativeTextEditor::setMedicationHighlights(const QList<MedicationHighlight>& highlights) {
    m_medicationHighlights = highlights;
    findMedicationRanges();
}

void NativeTextEditor::findMedicationRanges() {
    m_medicationRanges.clear();
    if (!m_medicationHighlights.isEmpty()) {
        QStringList phrases;
        for (const MedicationHighlight& highlight : std::as_const(m_medicationHighlights))
            phrases.append(highlight.text);
        for (const PhraseMatch& match : findPhraseMatches(text(), phrases))
            m_medicationRanges.append({match.range, m_medicationHighlights[match.phraseIndex]});
    }
    updateExtraSelections();
}

void NativeTextEditor::setMedicationCandidateProvider(MedicationCandidateProvider provider) {
    m_candidateProvider = std::move(provider);
}

int NativeTextEditor::characterIndexAt(const QPoint& viewportPosition) const {
    // cursorForPosition() gives the nearest boundary between characters; the character under the point
    // is the one before that boundary when the point lies left of it on the same line.
    const QTextCursor boundary = cursorForPosition(viewportPosition);
    const int position = boundary.position();
    if (position == 0 || cursorRect(boundary).left() <= viewportPosition.x())
        return position;
    QTextCursor before(document());
    before.setPosition(position - 1);
    return cursorRect(before).top() == cursorRect(boundary).top() ? position - 1 : position;
}

const NativeTextEditor::MedicationRange* NativeTextEditor::medicationRangeAt(const QPoint& viewportPosition) const {
    if (m_medicationRanges.isEmpty())
        return nullptr;
    const int index = characterIndexAt(viewportPosition);
    const auto found = std::find_if(m_medicationRanges.cbegin(), m_medicationRanges.cend(),
                                    [index](const MedicationRange& marked) { return marked.range.contains(index); });
    return found == m_medicationRanges.cend() ? nullptr : &*found;
}

void NativeTextEditor::mousePressEvent(QMouseEvent* event) {
    const MedicationRange* clicked = (event->button() == Qt::LeftButton && m_candidateProvider)
                                         ? medicationRangeAt(event->position().toPoint())
                                         : nullptr;
    if (!clicked) {
        QPlainTextEdit::mousePressEvent(event);
        return;
    }
    QMenu* menu = createMedicationPickMenu(*clicked);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPosition().toPoint());
    event->accept();
}

QMenu* NativeTextEditor::createMedicationPickMenu(const MedicationRange& clicked) {
    const bool invented = clicked.highlight.kind == MedicationHighlight::Kind::invented;
    auto* menu = new QMenu(this);
    const QString header = invented ? QStringLiteral("Not dictated — pick the intended drug")
                                    : QStringLiteral("Unrecognised: “%1”").arg(clicked.highlight.text);
    menu->addAction(menuTitle(header))->setEnabled(false);
    menu->addSeparator();

    const QList<DrugCandidate> candidates = m_candidateProvider(clicked.highlight);
    for (const DrugCandidate& candidate : candidates) {
        const QString title =
            candidate.matchingStrength
                ? QStringLiteral("%1   (comes in %2)").arg(candidate.name, *candidate.matchingStrength)
                : candidate.name;
        const MedicationPick pick{clicked.range, candidate.name};
        QAction* item = menu->addAction(menuTitle(title));
        connect(item, &QAction::triggered, this, [this, pick] { applyMedicationPick(pick); });
    }
    if (candidates.isEmpty())
        menu->addAction(QStringLiteral("No lexicon match"))->setEnabled(false);
    menu->addSeparator();
    menu->addAction(invented ? QStringLiteral("Keep as written") : QStringLiteral("Keep as dictated"));
    return menu;
}

void NativeTextEditor::applyMedicationPick(const MedicationPick& pick) { replaceText(pick.range, pick.replacement); }

bool NativeTextEditor::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const MedicationRange* hovered = medicationRangeAt(help->pos());
        if (hovered && !hovered->highlight.tooltip.isEmpty())
            QToolTip::showText(help->globalPos(), hovered->highlight.tooltip, viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QPlainTextEdit::viewportEvent(event);
}

QList<NativeTextEditor::NumberedLine> NativeTextEditor::visibleLineNumbers() const {
    QList<NumberedLine> lines;
    QTextBlock block = firstVisibleBlock();
    if (!block.isValid())
        return lines;
    // The ruler keeps the document's line counts exact while it shows; otherwise the lines above are counted out.
    int number = (showsLineNumbers() ? block.firstLineNumber() : visualLinesBefore(block)) + 1;
    const qreal viewportBottom = viewport()->height();
    qreal blockTop = blockBoundingGeometry(block).translated(contentOffset()).top();
    while (block.isValid() && blockTop <= viewportBottom) {
        const qreal blockHeight = blockBoundingRect(block).height(); // lays the block out when it is not
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i, ++number) {
            const QRectF line = layout->lineAt(i).rect();
            const qreal top = blockTop + layout->position().y() + line.top();
            if (top + line.height() >= 0 && top <= viewportBottom)
                lines.append({number, top, line.height()});
        }
        blockTop += blockHeight;
        block = block.next();
    }
    return lines;
}

} // namespace vantrel
