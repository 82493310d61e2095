// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/NoteStatusLine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <utility>

namespace vantrel {

// Shows one transient notice at a time, with an optional button for a follow-up step. Text, button
// and stored action are replaced together by offer(), which say() calls with no step, and
// dismiss() is the common way out for the timer, the button, withdraw() and endSession(). The line
// starts hidden and keeps its layout place only while a notice is up.
NoteStatusLine::NoteStatusLine(QWidget* parent, int shownMs)
    : QFrame(parent), m_text(new QLabel(this)), m_step(new QPushButton(this)) {
    setObjectName(QStringLiteral("noteStatusLine"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(8);
    m_text->setObjectName(QStringLiteral("secondaryText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
    m_step->setFlat(true);
    // The style draws no focus ring round a flat button: the step is often where the keyboard goes next.
    m_step->setStyleSheet(
        QStringLiteral("QPushButton:focus { border: 2px solid #3d7a6c; border-radius: 4px; padding: 1px 8px; }"));
    row->addWidget(m_step);
    m_expiry.setSingleShot(true);
    m_expiry.setInterval(shownMs);
    connect(&m_expiry, &QTimer::timeout, this, &NoteStatusLine::dismiss);
    connect(m_step, &QPushButton::clicked, this, [this] {
        // The action is taken out first because dismiss() clears the stored one. It runs last, so
        // a notice that the step itself raises is not hidden again.
        std::function<void()> step = std::exchange(m_stepAction, nullptr);
        dismiss();
        if (step)
            step();
    });
    hide();
}

void NoteStatusLine::say(const QString& text) { offer(text, {}, nullptr); }

void NoteStatusLine::offer(const QString& text, const QString& stepLabel, std::function<void()> step, Lasts lasts) {
    m_text->setText(text);
    m_step->setText(stepLabel);
    m_step->setVisible(static_cast<bool>(step));
    m_stepAction = std::move(step);
    // Starting a running timer restarts it, so a new brief notice gets its full time. A lasting
    // one must stop the timer left by its predecessor.
    if (lasts == Lasts::briefly)
        m_expiry.start();
    else
        m_expiry.stop();
    show();
}

void NoteStatusLine::dismiss() {
    m_expiry.stop();
    m_stepAction = nullptr;
    hide();
}

void NoteStatusLine::withdraw(const QString& text) {
    // isHidden() asks only whether this line itself was hidden, so a notice still counts as shown
    // while its window is not on screen.
    if (!isHidden() && m_text->text() == text)
        dismiss();
}

void NoteStatusLine::endSession() {
    ++m_session;
    dismiss();
}

} // namespace vantrel
