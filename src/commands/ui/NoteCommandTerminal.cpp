// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/ui/NoteCommandTerminal.h"

#include "commands/CommandTerminalState.h"
#include "commands/PendingLineEdit.h"
#include "platform/ui/TabAwareTextEdit.h"
#include "session/SessionFieldRefresh.h"
#include "session/SessionStore.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vantrel {

namespace {

// Shows a small command terminal: a header, an optional offer of a line edit, and an input row
// with a text field, a microphone button and a run button. The session holds the state: typing
// goes into it through setCommandText(), and refresh() reads it back, derives a
// CommandTerminalState and updates the widgets when that differs from the one shown. Dictating and
// running are left to the callbacks in Actions. The offer has its own path, from PendingLineEdit's
// changed signal to showOffer(), and its buttons call straight into that object.
constexpr int buttonSize = 30;
constexpr int maxFieldLines = 3;

// ink rgb(51, 87, 79), mint rgb(224, 250, 240), slate rgb(36, 56, 56)
const char* inputRowStyle(bool recording) {
    // The selector names the object, so the border does not spread to child frames. It has to
    // match the object name set in the constructor.
    return recording ? "QFrame#commandInput { background: rgba(255,255,255,235); border-radius: 14px;"
                       " border: 1px solid rgba(255,0,0,102); }"
                     : "QFrame#commandInput { background: rgba(255,255,255,235); border-radius: 14px;"
                       " border: 1px solid rgba(51,87,79,38); }";
}

QString buttonStyle(const QString& circle, const QString& symbol) {
    // The radius is half of buttonSize, which makes the square button a circle; change the two
    // together.
    return QStringLiteral("QToolButton { border-radius: 15px; border: none; background: %1; color: %2;"
                          " font-weight: 700; }")
        .arg(circle, symbol);
}

QIcon faceIcon(CommandTerminalState::Face face, const QWidget* widget) {
    switch (face) {
    case CommandTerminalState::Face::stop:
        return QIcon::fromTheme(QStringLiteral("media-playback-stop"),
                                widget->style()->standardIcon(QStyle::SP_MediaStop));
    case CommandTerminalState::Face::microphone:
        // There is no fallback from the style here, so a theme without this icon gives a null one.
        // The button then shows the text that refresh() sets.
        return QIcon::fromTheme(QStringLiteral("audio-input-microphone"));
    case CommandTerminalState::Face::run:
        return QIcon::fromTheme(QStringLiteral("go-up"), widget->style()->standardIcon(QStyle::SP_ArrowUp));
    }
    return {};
}

/// `text` as rich text with the `marks` in bold and underlined.
QString markedHtml(const QString& text, QList<TextRange> marks) {
    // The loop below builds the text from left to right, so it needs the marks in order of
    // location.
    std::sort(marks.begin(), marks.end(), [](TextRange a, TextRange b) { return a.location < b.location; });
    QString html;
    int at = 0;
    for (const TextRange& mark : std::as_const(marks)) {
        // Skips a mark that overlaps one already written or does not fit in the text. With marks
        // covering 0 to 3 and 2 to 4, `at` is 3 after the first, so the second is left out and no
        // text appears twice.
        if (mark.location < at || !mark.fitsIn(int(text.size())))
            continue;
        // Each piece is escaped on its own, so a "<" in the text shows as a character while the
        // tags added here still work.
        html += text.sliced(at, mark.location - at).toHtmlEscaped();
        html += QStringLiteral("<b><u>") + text.sliced(mark.location, mark.length).toHtmlEscaped() +
                QStringLiteral("</u></b>");
        at = mark.end();
    }
    html += text.sliced(at).toHtmlEscaped();
    // Done last, because escaping a <br> would show it as text.
    return html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

/// Sets `sheet` unless the widget has it: Qt polishes the widget and all its children again on every call.
void restyle(QWidget& widget, const QString& sheet) {
    if (widget.styleSheet() != sheet)
        widget.setStyleSheet(sheet);
}

QToolButton* circleButton(const QString& accessibleName, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setFixedSize(buttonSize, buttonSize);
    button->setIconSize(QSize(14, 14));
    button->setAccessibleName(accessibleName);
    return button;
}

} // namespace

// Members are initialised in the order the class declares them, not the order written here:
// m_inputRow has to be declared before the field and the two buttons that take it as parent.
NoteCommandTerminal::NoteCommandTerminal(SessionStore& session, Actions actions, QWidget* parent)
    : QWidget(parent), m_session(session), m_actions(std::move(actions)), m_header(new QLabel(this)),
      m_inputRow(new QFrame(this)), m_field(new TabAwareTextEdit(TabAwareTextEdit::TabKey::movesFocus, m_inputRow)),
      m_mic(circleButton(QStringLiteral("Dictate a command"), m_inputRow)),
      m_run(circleButton(QStringLiteral("Run command"), m_inputRow)) {
    setObjectName(QStringLiteral("noteCommandTerminal"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* headerRow = new QHBoxLayout;
    headerRow->setSpacing(6);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(QIcon::fromTheme(QStringLiteral("utilities-terminal")).pixmap(10, 10));
    QFont headerFont = font();
    headerFont.setPointSize(11);
    headerFont.setWeight(QFont::Medium);
    m_header->setFont(headerFont);
    // The workbench's style sheet sets every label's colour, a secondary role with it: the header names its own.
    m_header->setStyleSheet(QStringLiteral("color: rgb(79,94,91);"));
    m_header->setTextFormat(Qt::PlainText);
    headerRow->addWidget(symbol);
    headerRow->addWidget(m_header, 1);
    headerRow->addSpacing(4);
    column->addLayout(headerRow);
    // Called before the input row is added to the column, which places the offer between the
    // header and the input.
    if (m_actions.pendingLineEdit)
        buildOffer();

    // The name that the selector in inputRowStyle() looks for; the style itself is first set by
    // refresh().
    m_inputRow->setObjectName(QStringLiteral("commandInput"));
    auto* row = new QHBoxLayout(m_inputRow);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    auto* prompt = new QLabel(QStringLiteral(">"), m_inputRow);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(15);
    mono.setBold(true);
    prompt->setFont(mono);
    prompt->setStyleSheet(QStringLiteral("color: rgb(51,87,79);"));
    row->addWidget(prompt, 0, Qt::AlignVCenter);

    QFont fieldFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fieldFont.setPointSize(13);
    m_field->setFont(fieldFont);
    m_field->setFrameShape(QFrame::NoFrame);
    // Short enough for one line of the field at the window's smallest width: a wrapped one is cut in half.
    m_field->setPlaceholderText(QStringLiteral("Change the note, e.g. \u201Cmake it more concise\u201D"));
    m_field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_field->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent;"
                                          " selection-background-color: rgb(51,87,79); }"));
    m_field->setAccessibleName(QStringLiteral("Command"));
    // Lets eventFilter() see Return before the field turns it into a line break.
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1);
    row->addWidget(m_mic, 0, Qt::AlignVCenter);
    row->addWidget(m_run, 0, Qt::AlignVCenter);
    column->addWidget(m_inputRow);

    // Typing changes the session, which may lead back to refresh(). That finds the field and the
    // session equal and leaves text and cursor alone.
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        fitFieldHeight();
        m_session.setCommandText(m_field->toPlainText());
    });
    connect(m_mic, &QToolButton::clicked, this, [this] {
        // The callback may be unset; the click then does nothing.
        if (m_actions.toggleMic)
            m_actions.toggleMic();
    });
    connect(m_run, &QToolButton::clicked, this, [this] {
        if (m_actions.runOrCancel)
            run();
    });
    using Field = SessionStore::Field;
    // What CommandTerminalState reads: the instruction, the dictation into it, and the focused note.
    new SessionFieldRefresh(
        m_session,
        {Field::commandText, Field::commandPartial, Field::isCommandRecording, Field::isRunningCommand,
         Field::isRecording, Field::modelPrepState, Field::versions, Field::selectedVersionId, Field::transcriptText,
         Field::partialSegment},
        [this] { refresh(); }, this);
    fitFieldHeight();
    // Shows the state the session is already in, without waiting for a field to change.
    refresh();
}

void NoteCommandTerminal::buildOffer() {
    m_offer = new QFrame(this);
    m_offer->setObjectName(QStringLiteral("lineEditOffer"));
    m_offer->setStyleSheet(QStringLiteral("QFrame#lineEditOffer { background: rgba(255,255,255,235);"
                                          " border-radius: 10px; border: 1px solid rgba(178,102,0,140); }"
                                          " QLabel { color: rgb(36,56,56); }"));
    auto* layout = new QVBoxLayout(m_offer);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(6);
    m_offerQuestion = new QLabel(m_offer);
    // Plain text, so characters such as "<" in the question are shown and not read as markup. The
    // label below it needs rich text for its marks, and markedHtml() does the escaping there.
    m_offerQuestion->setTextFormat(Qt::PlainText);
    m_offerQuestion->setWordWrap(true);
    m_offerText = new QLabel(m_offer);
    m_offerText->setTextFormat(Qt::RichText);
    m_offerText->setWordWrap(true);
    m_offerText->setAccessibleName(QStringLiteral("The line as the edit leaves it"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(12);
    m_offerText->setFont(mono);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_discard = new QPushButton(QStringLiteral("Discard"), m_offer);
    m_apply = new QPushButton(QStringLiteral("Apply"), m_offer);
    // Return on the focused Apply presses it, as in a dialog.
    m_apply->setAutoDefault(true);
    buttons->addWidget(m_discard);
    buttons->addWidget(m_apply);
    layout->addWidget(m_offerQuestion);
    layout->addWidget(m_offerText);
    layout->addLayout(buttons);
    // Relies on the constructor having installed a QVBoxLayout; with another kind of layout the
    // cast would give null.
    qobject_cast<QVBoxLayout*>(this->layout())->addWidget(m_offer);
    PendingLineEdit* pending = m_actions.pendingLineEdit;
    // The buttons do not touch the offer's widgets. The row changes only when PendingLineEdit
    // emits changed, so it also follows an offer that ends in another way.
    connect(m_apply, &QPushButton::clicked, pending, &PendingLineEdit::apply);
    connect(m_discard, &QPushButton::clicked, pending, &PendingLineEdit::discard);
    connect(pending, &PendingLineEdit::changed, this, &NoteCommandTerminal::showOffer);
    m_offer->hide();
    // An offer may already be pending, and its changed signal came before the connection above.
    showOffer();
}

void NoteCommandTerminal::showOffer() {
    const std::optional<PendingLineEdit::Offer>& offer = m_actions.pendingLineEdit->offer();
    if (!offer) {
        // Read before hide(), since hiding the focused button takes the focus away from it.
        const bool hadFocus = m_offer->isAncestorOf(QApplication::focusWidget());
        m_offer->hide();
        // The keyboard goes back to the instruction, not to whatever comes next in the window.
        if (hadFocus)
            m_field->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_offerQuestion->setText(offer->question);
    m_offerText->setText(markedHtml(offer->edited, offer->marks));
    m_offer->setAccessibleDescription(offer->question);
    m_offer->show();
    // The clinician asked for this edit: the keyboard is on Apply, with the question above it naming what else
    // it changes and the marked line showing where.
    m_apply->setFocus(Qt::OtherFocusReason);
}

bool NoteCommandTerminal::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only Shift is tested, so Ctrl+Return and Enter on the keypad count as Return too.
        // Shift+Return goes on to the field.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            // Worked out afresh from the session, so the decision does not depend on the last
            // refresh().
            if (CommandTerminalState::from(CommandTerminalState::inputsOf(m_session)).canRun && m_actions.runOrCancel)
                run();
            // The key is consumed even when the command cannot run, so a plain Return does not add
            // a line break.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NoteCommandTerminal::run() {
    // Both callers have checked that the callback is set; a new caller must do the same.
    m_actions.runOrCancel();
    // Refused, or done at once: the next command typed replaces this one rather than running on from its end.
    if (!m_session.isRunningCommand())
        selectCommand();
}

void NoteCommandTerminal::selectCommand() {
    QTextCursor cursor = m_field->textCursor();
    cursor.select(QTextCursor::Document);
    m_field->setTextCursor(cursor);
}

void NoteCommandTerminal::fitFieldHeight() {
    // Grows with the instruction from one line to three, then scrolls.
    const int lines = std::clamp(m_field->document()->lineCount(), 1, maxFieldLines);
    // The document has its margin above and below the lines, and 2 more pixels are added. With a
    // line spacing of 17 and a margin of 4, two lines give 34 + 8 + 2 = 44.
    const int height =
        lines * m_field->fontMetrics().lineSpacing() + 2 * int(m_field->document()->documentMargin()) + 2;
    m_field->setFixedHeight(height);
}

void NoteCommandTerminal::refresh() {
    // Setting the text resets the cursor and the undo history, so it is done only when the session
    // holds something else, such as dictated words or a cleared command.
    if (m_field->toPlainText() != m_session.commandText()) {
        // Without the blocker, setPlainText() would emit textChanged and write the text back to
        // the session in the middle of a refresh.
        const QSignalBlocker blocker(m_field);
        m_field->setPlainText(m_session.commandText());
        m_field->moveCursor(QTextCursor::End);
        // The textChanged handler normally does this, but its signal is blocked here.
        fitFieldHeight();
    }
    // A command that ended without clearing its text failed or was stopped: it stays, selected, to be replaced.
    const bool commandRuns = m_session.isRunningCommand();
    // True only on the step from running to not running. The exchange stores the new value on each
    // pass, so the selection is made once and not again while the user types.
    if (std::exchange(m_wasRunning, commandRuns) && !commandRuns)
        selectCommand();
    // The focused note changes with every dictated word; restyle only when something shown changes.
    const CommandTerminalState state = CommandTerminalState::from(CommandTerminalState::inputsOf(m_session));
    // Stands after the text and selection steps, which have to happen even when the derived state
    // is the same.
    if (state == m_shown)
        return;
    // Only what changed is set again: a new icon or style sheet lays out and polishes the control anew.
    const std::optional<CommandTerminalState> before = std::exchange(m_shown, state);
    m_header->setText(state.header);
    m_field->setEnabled(state.fieldEnabled);
    // The microphone shows the stop face while a command is being dictated, so the same face picks
    // the red border.
    restyle(*m_inputRow, QString::fromLatin1(inputRowStyle(state.micFace == CommandTerminalState::Face::stop)));

    m_mic->setEnabled(state.micEnabled);
    // On the first pass there is no earlier state, so both icons are set then.
    if (!before || before->micFace != state.micFace)
        m_mic->setIcon(faceIcon(state.micFace, this));
    // A tool button without an icon shows its text instead, so this symbol stands in when the
    // theme and the style offer none.
    m_mic->setText(state.micFace == CommandTerminalState::Face::stop ? QStringLiteral("\u25A0")
                                                                     : QStringLiteral("\u25CF"));
    m_mic->setToolTip(state.micHelp);
    // The face is a bare symbol: assistive technology gets the words.
    const bool dictating = state.micFace == CommandTerminalState::Face::stop;
    m_mic->setAccessibleName(dictating ? QStringLiteral("Stop dictating the command")
                                       : QStringLiteral("Dictate a command"));
    restyle(*m_mic, state.micFace == CommandTerminalState::Face::stop
                        ? buttonStyle(QStringLiteral("rgba(255,0,0,217)"), QStringLiteral("white"))
                        : buttonStyle(QStringLiteral("rgb(224,250,240)"), QStringLiteral("rgb(51,87,79)")));

    // The click goes by runEnabled, while Return in the field goes by canRun.
    m_run->setEnabled(state.runEnabled);
    if (!before || before->runFace != state.runFace)
        m_run->setIcon(faceIcon(state.runFace, this));
    m_run->setText(state.runFace == CommandTerminalState::Face::stop ? QStringLiteral("\u25A0")
                                                                     : QStringLiteral("\u2191"));
    m_run->setToolTip(state.runHelp);
    const bool stops = state.runFace == CommandTerminalState::Face::stop;
    m_run->setAccessibleName(stops ? QStringLiteral("Stop the command") : QStringLiteral("Run command"));
    const bool running = state.runFace == CommandTerminalState::Face::stop;
    // The stop face is tested first, so it keeps the red look whatever canRun says. Without it,
    // canRun chooses between the solid and the faint look.
    restyle(*m_run, running ? buttonStyle(QStringLiteral("rgba(255,0,0,217)"), QStringLiteral("white"))
                    : state.canRun
                        ? buttonStyle(QStringLiteral("rgb(51,87,79)"), QStringLiteral("white"))
                        : buttonStyle(QStringLiteral("rgba(51,87,79,26)"), QStringLiteral("rgba(51,87,79,102)")));
}

} // namespace vantrel
