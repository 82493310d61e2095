// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/LogsSettingsTab.h"

#include "platform/ui/PlainLabel.h"
#include "session/SessionStore.h"
#include "settings/DebugLogText.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// A sunken horizontal line, used above and below the status row; the layout has no spacing of its
// own to set the parts apart.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Builds the page shown in place of the list while the log is empty. The equal stretches above and
// below the two labels keep them in the middle of whatever height the page gets.
QWidget* emptyState(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->addStretch();
    auto* title = new QLabel(QStringLiteral("No Events Yet"), box);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    // The title scales with the user's font instead of having a fixed size: 10 points become 13.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    title->setFont(titleFont);
    auto* description = new QLabel(QStringLiteral("Debug events will appear here as the app runs."), box);
    description->setWordWrap(true); // a large font or a narrow window puts it on more lines
    for (QLabel* label : {title, description}) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    layout->addStretch();
    return box;
}

} // namespace

// Lays out a header, the status row and a body that swaps between the empty page and the list,
// then follows the session. Statuses and events are redrawn by separate methods because they
// change at very different rates.
LogsSettingsTab::LogsSettingsTab(SessionStore& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_count(new QLabel(this)),
      m_copyAll(new QPushButton(QStringLiteral("Copy All"), this)), m_body(new QStackedWidget(this)),
      m_events(new QListWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 8);
    m_count->setObjectName(QStringLiteral("eventCount"));
    m_copyAll->setObjectName(QStringLiteral("copyAll"));
    header->addWidget(m_count);
    header->addStretch();
    header->addWidget(m_copyAll);
    layout->addLayout(header);
    layout->addWidget(divider(this));

    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    auto* statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(12, 8, 12, 8);
    statusRow->setSpacing(20);
    // The order of these titles is a contract with refreshStatuses(), which fills the values by
    // position. Adding or moving a title here needs the same change in the list there, or a status
    // lands under the wrong heading.
    for (const QString& title :
         {QStringLiteral("Audio"), QStringLiteral("ASR"), QStringLiteral("Parakeet"), QStringLiteral("Enhance")}) {
        auto* cell = new QVBoxLayout;
        cell->setSpacing(2);
        auto* label = new QLabel(title, this);
        QFont labelFont = label->font();
        labelFont.setBold(true);
        label->setFont(labelFont);
        auto* value = plainLabel({}, this, {.wraps = false}); // statuses can carry file names and a service's words
        value->setFont(mono);
        // The title is part of the object name, so "Audio" gives "statusAudio".
        value->setObjectName(QStringLiteral("status") + title);
        // One line, cut off: a long status must not widen the window.
        value->setMinimumWidth(1);
        // Ignored makes the layout disregard the width the text asks for and hand the label its
        // share of the row.
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        cell->addWidget(label);
        cell->addWidget(value);
        // An equal stretch of 1 splits the row into columns of the same width, so they do not
        // shift as the statuses change.
        statusRow->addLayout(cell, 1);
        // Position in this list is the only link between a label and its status.
        m_statusValues.append(value);
    }
    layout->addLayout(statusRow);
    layout->addWidget(divider(this));

    m_events->setObjectName(QStringLiteral("events"));
    m_events->setFont(mono);
    m_events->setWordWrap(true);
    m_events->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_events->setAccessibleName(QStringLiteral("Log entries"));
    // The order of adding sets the page numbers that refreshEvents() switches between: 0 for the
    // empty page, 1 for the list.
    m_body->addWidget(emptyState(this));
    m_body->addWidget(m_events);
    layout->addWidget(m_body, 1);

    connect(m_copyAll, &QPushButton::clicked, this, &LogsSettingsTab::copyAllEvents);
    // The audio status changes with every captured buffer while recording: it must not rebuild the event list.
    connect(&m_session, &SessionStore::fieldChanged, this, [this](SessionStore::Field field) {
        using F = SessionStore::Field;
        if (field == F::debugEvents)
            refreshEvents();
        else if (field == F::audioPipelineStatus || field == F::transcriptionStatus ||
                 field == F::parakeetModelStatus || field == F::enhancementStatus)
            refreshStatuses();
    });
    // Both parts are drawn once by hand, as the session signals only what changes from now on.
    refreshStatuses();
    refreshEvents();
}

void LogsSettingsTab::refreshStatuses() {
    const QStringList statuses{m_session.audioPipelineStatus(), m_session.transcriptionStatus(),
                               m_session.parakeetModelStatus(), m_session.enhancementStatus()};
    // The loop runs over the labels, so `statuses` must hold at least as many entries as there are
    // titles in the constructor.
    for (int i = 0; i < m_statusValues.size(); ++i)
        m_statusValues[i]->setText(statuses[i]);
}

void LogsSettingsTab::refreshEvents() {
    const QList<DebugEvent>& events = m_session.debugEvents(); // oldest first
    m_count->setText(DebugLogText::countText(events.size()));
    m_copyAll->setEnabled(!events.isEmpty());
    // The list is rebuilt from scratch each time, which also drops the user's selection. This is
    // why it happens for debugEvents only.
    m_events->clear();
    // Walking backwards puts the newest entry at the top: events A, B, C are added as C, B, A.
    for (auto it = events.crbegin(); it != events.crend(); ++it)
        m_events->addItem(DebugLogText::time(it->timestamp) + QStringLiteral("   ") + it->message);
    m_body->setCurrentIndex(events.isEmpty() ? 0 : 1);
}

void LogsSettingsTab::copyAllEvents() {
    // The text is made from the session's log and not from the list widget, so neither the
    // reversed display order nor the selected rows affect what is copied.
    QGuiApplication::clipboard()->setText(DebugLogText::copiedText(m_session.debugEvents()));
}

} // namespace vantrel
