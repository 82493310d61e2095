// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/TextRange.h"
#include "editor/ui/SmartEditCaptureMenu.h"
#include "platform/ui/TabAwareTextEdit.h"
#include "records/DrugCandidate.h"
#include "records/GatheredText.h"
#include "records/MedicationHighlight.h"
#include "records/TextChange.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QSize>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>

class QMenu;

namespace vantrel {

class EditorEditTarget;
class LineNumberRulerView;
class MicCaretIndicator;
class Settings;

/**
 * The editable note editor: plain text that wraps at the widget's width, with an optional line-number
 * ruler, a pulsing microphone in place of the caret while recording, medication highlights with a menu of
 * candidate drugs, and the smart-edit capture item in its context menu.
 *
 * Two-way sync with the host: the host pushes the note with setText() and, for the live transcript, the
 * caret with setCursorLocation(); the editor reports what the user changes with textEdited() (the new
 * text with the caret after it, so a host that renders back at once sees both) and spanEdited() (the same
 * change as a replacement in the text reported before, for a host that keeps its own copy) and, for a caret
 * moved without a text change, cursorLocationEdited(). Each direction acts only on a real difference, so
 * values the host echoes back change nothing and no loop arises. setText() never emits textEdited().
 *
 * Positions are UTF-16 code units of text(). Lines are visual lines (visualLineRanges), as the ruler shows.
 * Tab types a tab; Ctrl+Tab and Ctrl+Shift+Tab leave the note (TabAwareTextEdit).
 * GUI thread only. The editor owns its ruler and marker; it does not own the edit target or the settings.
 */
class NativeTextEditor : public TabAwareTextEdit {
    Q_OBJECT

public:
    explicit NativeTextEditor(QWidget* parent = nullptr);
    ~NativeTextEditor() override;

    /// The note as shown, with "\n" between paragraphs and every other character kept as it stands.
    QString text() const;

    /**
     * Shows `text` unless the editor already shows it. The caret then goes to the bound cursor location
     * (clamped to the text) when there is one; otherwise it stays where it was, as far as the new text
     * allows, and a caret that stood at the end follows the new end.
     */
    void setText(const QString& text);

    /**
     * Shows the host's change of the text as one edit of the document: `inserted` in place of `change.removed`
     * units at `change.position`. It is one undo step after the user's own, which stay, and typing after it is a
     * step of its own. With `joinsLastStep` it goes into the host's previous step instead, when that step is still
     * the last one and nothing changed the text since (more of one dictated utterance). Only the paragraphs it
     * touches are laid out again. It is not reported back. The caret moves with the text around it; a host with a
     * bound cursor sets that next. True when the editor then shows what the change made; false when the change does
     * not fit the text (nothing changed) or when line breaks of other kinds in `inserted` became paragraphs.
     */
    bool applyChange(const TextChange& change, const QString& inserted, bool joinsLastStep = false);

    /**
     * Binds the caret to `location` (clamped to the text; scrolled into view when it moves), or unbinds it
     * with nullopt: a version editor reports no caret.
     */
    void setCursorLocation(std::optional<int> location);

    void setNoteFont(const QFont& font);
    /// Text, caret and selected-text colour; the ruler's numbers take it at 40 % opacity.
    void setTextColor(const QColor& color);
    /// Horizontal and vertical space between the frame and the text.
    void setInsets(const QSize& insets);

    /// While recording the caret is hidden and the microphone marker stands at the insertion point.
    void setRecording(bool recording);
    bool isRecording() const { return m_recording; }
    /// The marker while recording, else null.
    MicCaretIndicator* caretIndicator() const { return m_caretIndicator; }

    void setShowsLineNumbers(bool shows);
    bool showsLineNumbers() const;
    LineNumberRulerView* lineNumberRuler() const { return m_ruler; }

    /// Follows "editorShowLineNumbers" and the note font keys of `settings` from now on.
    void followSettings(Settings& settings);

    /**
     * The target that line edits go through. The editor points it at itself now and whenever it is shown
     * again, and releases it when hidden, so the target reaches the editor on screen. Not owned.
     */
    void setEditTarget(EditorEditTarget* target);

    /**
     * Drug mentions to mark: every case-insensitive occurrence of each highlight's text gets the colour of
     * its kind (red for invented, amber for uncertain) and its tooltip; an occurrence overlapping an
     * earlier one is left out. The marks are not part of the text or its undo history, and they are found
     * again after every change of the text. An empty list removes them.
     */
    void setMedicationHighlights(const QList<MedicationHighlight>& highlights);

    /// One marked occurrence.
    struct MedicationRange {
        TextRange range;
        MedicationHighlight highlight;
    };
    /// The marked occurrences of the current text, in the order they were found.
    QList<MedicationRange> medicationRanges() const { return m_medicationRanges; }

    /// Candidates for a clicked highlight; without a provider a click on a highlight is an ordinary click.
    using MedicationCandidateProvider = std::function<QList<DrugCandidate>(const MedicationHighlight&)>;
    void setMedicationCandidateProvider(MedicationCandidateProvider provider);

    /// A choice of the pick menu: the characters to replace and the drug name that replaces them.
    struct MedicationPick {
        TextRange range;
        QString replacement;
    };
    /// Replaces the pick's range as one undo step; nothing when the range no longer fits the text.
    void applyMedicationPick(const MedicationPick& pick);

    /// Receives the selected text when the user picks "Save as SmartEdit…"; empty: no capture item.
    void setSmartEditCaptureHandler(SmartEditCaptureMenu::Handler handler);

    /**
     * Replaces `range` with `replacement` as one undo step, optionally named for the Undo menu item.
     * Reports the new text through textEdited(). False, with nothing changed, when the range does not fit
     * the text or the editor is read-only.
     */
    bool replaceText(TextRange range, const QString& replacement, const QString& undoName = {});
    /// The name of the step that Undo would revert ("Line Edit"), or empty.
    QString undoActionName() const;

    /// Selects `range` and scrolls it into view.
    void selectRange(TextRange range);
    /// Marks `range` briefly, the way a search shows what it found.
    void flashRange(TextRange range);
    /// The range marked by flashRange() until the mark fades, else nullopt.
    std::optional<TextRange> flashedRange() const { return m_flash; }

    /// One numbered visual line in the viewport, in viewport coordinates.
    struct NumberedLine {
        int number = 0;
        qreal top = 0;
        qreal height = 0;
    };
    /// The visual lines that intersect the viewport, numbered from the top of the note.
    QList<NumberedLine> visibleLineNumbers() const;

Q_SIGNALS:
    /// The user (or an edit through replaceText) changed the text; `cursorLocation` is the caret after it.
    void textEdited(const QString& text, int cursorLocation);
    /**
     * The same change as textEdited(), as the replacement it made in the text last shown by setText() or
     * reported: `inserted` took the place of `change.removed` units at `change.position`. The whole text is
     * built for textEdited() only while that is connected, so a host that follows the change alone spares a
     * long note a copy per keystroke.
     */
    void spanEdited(const vantrel::TextChange& change, const QString& inserted, int cursorLocation);
    /// The caret moved without a text change; only while a cursor location is bound.
    void cursorLocationEdited(int location);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    int textLength() const;
    void handleTextChanged();
    void followContentsChange(int position, int removed, int added);
    void handleSelectionChanged();
    void reportCursorLocation();
    void placeCaret(int location);
    void updateViewportMargins();
    void layOutRuler();
    void placeCaretIndicator();
    void updateExtraSelections();
    void registerWithEditTarget();
    /// The document's undo steps and revision: equal marks, no edit and no undo between them.
    using UndoMark = std::pair<int, int>;
    UndoMark undoMark() const;
    void findMedicationRanges();
    int characterIndexAt(const QPoint& viewportPosition) const;
    const MedicationRange* medicationRangeAt(const QPoint& viewportPosition) const;
    QMenu* createMedicationPickMenu(const MedicationRange& clicked);

    LineNumberRulerView* m_ruler = nullptr;
    MicCaretIndicator* m_caretIndicator = nullptr;
    QPointer<EditorEditTarget> m_editTarget;
    SmartEditCaptureMenu m_captureMenu;

    GatheredText m_text; ///< the document's text, kept in step with each change the document announces
    std::optional<int> m_boundCursor;
    std::optional<UndoMark> m_lastHostStep; ///< the mark right after the host's latest step
    bool m_applyingText = false;
    std::optional<TextChange> m_unreportedChange; ///< the document changed; textChanged has not come yet
    bool m_unreportedTextDiffers = false;         ///< and the change replaced characters with others

    QColor m_textColor;
    QSize m_insets{4, 8};
    bool m_recording = false;

    QList<MedicationHighlight> m_medicationHighlights;
    QList<MedicationRange> m_medicationRanges;
    MedicationCandidateProvider m_candidateProvider;

    QHash<int, QString> m_undoNames; ///< undo names by the document's undo depth after their step
    std::optional<TextRange> m_flash;
    QTimer m_flashTimer;
};

} // namespace vantrel
