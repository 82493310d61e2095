// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "commands/CommandTerminalState.h"

#include <QWidget>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace vantrel {

class PendingLineEdit;
class SessionStore;

/**
 * The note command terminal: a header saying what it does and on which note, a field for the instruction
 * (one to three lines, Return runs it), the command microphone and the run button, which stops a running
 * command. A view over the session: the instruction is the session's commandText in both directions. A line
 * edit that changes more than its instruction named is shown above the field (the question, the edited lines
 * with the changed words marked, Apply and Discard, the keyboard on Apply) until the clinician answers.
 */
class NoteCommandTerminal : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> runOrCancel;          ///< the run button, and Return when a command may run
        std::function<void()> toggleMic;            ///< starts or stops dictating into the instruction
        PendingLineEdit* pendingLineEdit = nullptr; ///< the held line edit shown here; may be null
    };

    NoteCommandTerminal(SessionStore& session, Actions actions, QWidget* parent = nullptr);

    QLabel* header() const { return m_header; }
    QPlainTextEdit* field() const { return m_field; }
    QToolButton* micButton() const { return m_mic; }
    QToolButton* runButton() const { return m_run; }
    QFrame* lineEditOffer() const { return m_offer; }
    QLabel* offerQuestion() const { return m_offerQuestion; }
    QLabel* offerText() const { return m_offerText; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* discardButton() const { return m_discard; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    /// Runs or stops the command through the actions.
    void run();
    /// Selects the whole instruction.
    void selectCommand();
    void fitFieldHeight();
    void buildOffer();
    void showOffer();

    SessionStore& m_session;
    Actions m_actions;
    QLabel* m_header;
    QFrame* m_inputRow;
    QPlainTextEdit* m_field;
    QToolButton* m_mic;
    QToolButton* m_run;
    QFrame* m_offer = nullptr;
    QLabel* m_offerQuestion = nullptr;
    QLabel* m_offerText = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_discard = nullptr;
    std::optional<CommandTerminalState> m_shown;
    bool m_wasRunning = false;
};

} // namespace vantrel
