// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/SuggestedDocumentsStrip.h"

#include "actions/ActionStore.h"
#include "platform/ui/BusySpinner.h"
#include "platform/ui/ElidedButton.h"
#include "platform/ui/SymbolIcon.h"
#include "session/SessionStore.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// Shows the documents suggested by the intents found in a session, one chip each, with progress
// while the search runs, a note when it was skipped and an offer to download the model. The
// constructor builds the fixed parts once; refresh() then decides from the session, the action
// library and the given callbacks which parts show, and rebuilds the chips when they differ.
// Clicks start, cancel or dismiss work through the session, whose field changes lead back to
// refresh().
const QColor accent = QColor::fromRgbF(0.2f, 0.34f, 0.31f);
const QColor tertiary = QColor(35, 56, 56, 90);

// The selectors match the object names set on the widgets below. A name changed on one side only
// loses its styling without any error.
const char* chipStyle = R"(
QFrame#suggestionChip { background: rgba(51,87,79,26); border: 1px solid rgba(51,87,79,64); border-radius: 12px; }
QToolButton#chipGenerate, QToolButton#chipDismiss { background: transparent; border: none; padding: 0; }
QLabel#suggestionsHeader, QLabel#suggestionsProgress, QLabel#suggestionsSkipped, QPushButton#suggestionsStop, QPushButton#intentModelOffer {
  color: #4f5e5b; }
QPushButton#suggestionsStop, QPushButton#intentModelOffer { border: none; background: transparent; font-weight: 500; }
)";

QFont pointFont(const QFont& base, double points, QFont::Weight weight = QFont::Normal) {
    QFont font = base;
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

/// The action's symbol, or the document symbol for a name the bundle does not hold.
QIcon actionIcon(const QString& name) {
    return symbolIcon(hasSymbolIcon(name) ? name : QStringLiteral("doc.text"), accent);
}

} // namespace

// The session and the library are kept by reference and must outlive the strip. m_progress has to
// be initialised before m_stop, which takes it as parent. The parts are stacked in one column and
// all but the row of chips keep their widgets for good, so refresh() only shows or hides them.
SuggestedDocumentsStrip::SuggestedDocumentsStrip(SessionStore& session, const ActionStore& library, Actions actions,
                                                 QWidget* parent)
    : QWidget(parent), m_session(session), m_library(library), m_actions(std::move(actions)),
      m_progress(new QWidget(this)), m_stop(new QPushButton(QStringLiteral("Stop"), m_progress)),
      m_strip(new QWidget(this)), m_offer(new ElidedButton(this)), m_skipped(new QLabel(this)) {
    setStyleSheet(QString::fromLatin1(chipStyle));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(6);
    auto* spinner = new BusySpinner(m_progress);
    auto* looking = new QLabel(QStringLiteral("Looking for referrals and follow-ups\u2026"), m_progress);
    looking->setObjectName(QStringLiteral("suggestionsProgress"));
    looking->setFont(pointFont(font(), 11));
    m_stop->setObjectName(QStringLiteral("suggestionsStop"));
    m_stop->setFlat(true);
    m_stop->setFont(pointFont(font(), 11, QFont::Medium));
    progress->addWidget(spinner, 0, Qt::AlignVCenter);
    progress->addWidget(looking, 0, Qt::AlignVCenter);
    progress->addWidget(m_stop, 0, Qt::AlignVCenter);
    progress->addStretch();
    outer->addWidget(m_progress);

    auto* strip = new QVBoxLayout(m_strip);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(6);
    auto* header = new QLabel(QStringLiteral("SUGGESTED DOCUMENTS"), m_strip);
    header->setObjectName(QStringLiteral("suggestionsHeader"));
    QFont headerFont = pointFont(font(), 10, QFont::DemiBold);
    headerFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    header->setFont(headerFont);
    strip->addWidget(header, 0, Qt::AlignLeft);
    auto* scroller = new QScrollArea(m_strip);
    scroller->setFocusPolicy(Qt::NoFocus); // no blank Tab stop: its controls take the focus
    scroller->setFrameShape(QFrame::NoFrame);
    // The row fills the viewport but does not shrink below its least width, so many chips run past
    // the edge and can be scrolled, though both scroll bars are hidden.
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QWidget(scroller);
    row->setAutoFillBackground(false);
    m_chipLayout = new QHBoxLayout(row);
    m_chipLayout->setContentsMargins(0, 0, 0, 0);
    m_chipLayout->setSpacing(8);
    // The stretch stays the last item: it pushes the chips to the left, and refresh() inserts each
    // chip just before it.
    m_chipLayout->addStretch();
    scroller->setWidget(row);
    scroller->viewport()->setAutoFillBackground(false);
    // Set before the event filter goes in, because eventFilter() reads it on every event of the
    // row.
    m_chipScroller = scroller;
    row->installEventFilter(this); // the row's height, once its chips are laid out
    strip->addWidget(scroller);
    outer->addWidget(m_strip);

    m_skipped->setObjectName(QStringLiteral("suggestionsSkipped"));
    m_skipped->setFont(pointFont(font(), 11));
    m_skipped->setWordWrap(true);
    // The reason comes from the session and is shown letter for letter, so a "<" in it is not
    // taken as markup.
    m_skipped->setTextFormat(Qt::PlainText);
    outer->addWidget(m_skipped);

    m_offer->setObjectName(QStringLiteral("intentModelOffer"));
    m_offer->setFlat(true);
    m_offer->setFont(pointFont(font(), 11, QFont::Medium));
    m_offer->setIcon(symbolIcon(QStringLiteral("arrow.down.circle"), QColor(35, 56, 56, 150)));
    // Read from m_actions, since the `actions` parameter has already been moved from.
    m_offer->setFullText(
        QStringLiteral("Find referrals & follow-ups (one-off %1 on-device model)").arg(m_actions.modelDownloadSize));
    // Only the finding runs on this computer: the documents it suggests are still written by the cloud service.
    m_offer->setToolTip(QStringLiteral("Downloads a language model that finds referrals and follow-ups on this "
                                       "computer. The documents it suggests are still written by the cloud service."));
    outer->addWidget(m_offer, 0, Qt::AlignLeft);
    connect(m_offer, &QPushButton::clicked, this, [this] {
        // Called without a check because the offer is visible only when this callback is set. An
        // empty task means there is nothing to track, so the session's current one is left in
        // place.
        if (const Task task = m_actions.downloadIntentModel(); !task.isEmpty())
            m_session.setTask(SessionStore::Workflow::intent, task);
    });

    connect(m_stop, &QPushButton::clicked, this, [this] {
        // The click can arrive when the task has already ended, so there may be nothing left to
        // cancel; the event is logged either way.
        if (!m_session.task(SessionStore::Workflow::intent).isEmpty())
            m_session.cancelTask(SessionStore::Workflow::intent);
        m_session.logDebugEvent(QStringLiteral("Intent detection cancelled by user"));
    });
    // Only the fields refresh() reads: the strip sits under the transcript, which changes on every keystroke.
    connect(&m_session, &SessionStore::fieldChanged, this, [this](SessionStore::Field field) {
        using Field = SessionStore::Field;
        // A session value newly read in refresh() needs its field added here, or the strip will
        // not follow it.
        if (field == Field::detectedIntents || field == Field::isDetectingIntents ||
            field == Field::dismissedIntentIds || field == Field::generatingIntentId || field == Field::intentPlan ||
            field == Field::versions || field == Field::intentsSkipped)
            refresh();
    });
    // The chips are made from the enabled actions too, so enabling or editing one in the library
    // can change them with no change in the session.
    connect(&m_library, &ActionStore::itemsChanged, this, &SuggestedDocumentsStrip::refresh);
    refresh();
}

bool SuggestedDocumentsStrip::eventFilter(QObject* watched, QEvent* event) {
    // As tall as the chips: a scroll area's own least height is about twice one row of them.
    if (watched == m_chipScroller->widget() && event->type() == QEvent::LayoutRequest)
        m_chipScroller->setFixedHeight(m_chipScroller->widget()->sizeHint().height());
    // The event is only watched, not consumed, so the row still handles its own layout request.
    return QWidget::eventFilter(watched, event);
}

// Works in two steps: the visibility of each part is set on every call, then the chips are rebuilt
// only if their key has changed. The early return must therefore stay below the visibility code.
void SuggestedDocumentsStrip::refresh() {
    QList<SuggestionChip> chips = suggestionChips(m_session.visibleIntents(), m_library.enabledActions());
    // Without a builder, evidence chips go before anything is counted, so they neither show an
    // empty strip nor hold back the download offer. It also lets the loop below call the builder
    // without a check.
    if (!m_actions.evidenceChip)
        chips.removeIf([](const SuggestionChip& chip) { return chip.kind == SuggestionChip::Kind::evidence; });
    const bool detecting = m_session.isDetectingIntents();
    m_progress->setVisible(detecting);
    // Chips from an earlier search stay hidden while a new one runs: with three chips and
    // detection under way, only the progress line shows.
    m_strip->setVisible(!detecting && !chips.isEmpty());
    const std::optional<QString>& skipped = m_session.intentsSkipped();
    const bool sayingSkipped = !detecting && skipped.has_value();
    m_skipped->setVisible(sayingSkipped);
    m_skipped->setText(skipped.value_or(QString()));
    // On this computer the finding needs no cloud send, so the download is the step after a skip as well.
    const bool offering = !detecting && chips.isEmpty() && m_actions.downloadIntentModel &&
                          (m_session.intentPlan() == IntentPlan::offerModelDownload() || skipped) &&
                          !m_session.versions().isEmpty();
    m_offer->setVisible(offering);
    // With none of the parts to show, the whole widget hides and takes no room in its parent's
    // layout.
    setVisible(detecting || !chips.isEmpty() || offering || sayingSkipped);

    const std::optional<QUuid> generatingId = m_session.generatingIntentId();
    // The key starts with the id being written, or an empty entry, then lists each chip's title,
    // icon and intent ids. The leading id is needed because a chip changes its look when its
    // writing starts or ends, though the list of chips stays the same.
    QStringList shown{generatingId ? generatingId->toString() : QString()};
    for (const SuggestionChip& chip : chips) {
        shown.append(chip.title() + QLatin1Char('\t') + chip.action.icon);
        for (const DetectedIntent& intent : chip.intents)
            shown.append(intent.id.toString());
    }
    const QString key = shown.join(u'\n');
    // Rebuilding on each signal would take the keyboard focus from a chip in use and restart a
    // running spinner.
    if (key == m_shown)
        return;
    m_shown = key;
    // A chip may be rebuilt from its own click: the old ones go once that click has returned.
    for (QWidget* old : std::as_const(m_chipWidgets)) {
        // Deletion waits for the event loop, so hiding takes the old chip out of the row's layout
        // at once and it is not seen beside its successor.
        old->hide();
        old->deleteLater();
    }
    // The list must not keep widgets due for deletion, or the next rebuild would reach for them
    // again.
    m_chipWidgets.clear();
    for (const SuggestionChip& chip : chips) {
        // Both branches take the chip's first intent, so a chip must hold at least one. When
        // nothing is being written the optional id is empty and equals no intent, so no chip is
        // drawn as generating.
        QWidget* widget = chip.kind == SuggestionChip::Kind::evidence
                              ? m_actions.evidenceChip(chip.intents.first(), m_chipLayout->parentWidget())
                              : makeChip(chip, chip.kind == SuggestionChip::Kind::document &&
                                                   generatingId == chip.intents.first().id);
        // The evidence builder may decline by returning null, and that chip is then left out.
        if (!widget)
            continue;
        // Placed before the closing stretch, which keeps the order: with only the stretch the
        // count is 1 and the first chip goes to 0; the count is then 2 and the next goes to 1.
        m_chipLayout->insertWidget(m_chipLayout->count() - 1, widget, 0, Qt::AlignVCenter);
        m_chipWidgets.append(widget);
    }
}

// Builds a chip from two buttons in a frame whose parent is the row; refresh() puts it into the
// layout. While its letter is being written, a spinner replaces the icon and the same button
// serves to stop, because generate() tells the two cases apart at the click.
QWidget* SuggestedDocumentsStrip::makeChip(const SuggestionChip& chip, bool generating) {
    auto* frame = new QFrame(m_chipLayout->parentWidget());
    frame->setObjectName(QStringLiteral("suggestionChip"));
    frame->setToolTip(chip.helpText());
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(6);

    auto* generateRow = new QHBoxLayout;
    generateRow->setSpacing(5);
    if (generating) {
        auto* spinner = new BusySpinner(frame);
        spinner->setFixedWidth(16);
        generateRow->addWidget(spinner, 0, Qt::AlignVCenter);
    }
    auto* generateButton = new QToolButton(frame);
    generateButton->setObjectName(QStringLiteral("chipGenerate"));
    generateButton->setText(chip.title());
    generateButton->setFont(pointFont(font(), 11, QFont::Medium));
    generateButton->setAutoRaise(true);
    if (!generating) {
        generateButton->setIcon(actionIcon(chip.action.icon));
        generateButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    } else {
        generateButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // Overrides the frame's help text over this button; in the idle state the button has no
        // tooltip of its own and the frame's shows through.
        generateButton->setToolTip(QStringLiteral("Stop writing"));
    }
    generateRow->addWidget(generateButton, 0, Qt::AlignVCenter);
    layout->addLayout(generateRow);

    auto* dismissButton = new QToolButton(frame);
    dismissButton->setObjectName(QStringLiteral("chipDismiss"));
    dismissButton->setIcon(symbolIcon(QStringLiteral("xmark"), tertiary));
    dismissButton->setIconSize(QSize(8, 8));
    dismissButton->setAutoRaise(true);
    dismissButton->setToolTip(QStringLiteral("Dismiss"));
    // The button has only an icon, so a screen reader needs the name, and the title tells this
    // chip's button from the others.
    dismissButton->setAccessibleName(QStringLiteral("Dismiss ") + chip.title());
    layout->addWidget(dismissButton, 0, Qt::AlignVCenter);

    // The chip is captured by value: the list it comes from is local to refresh() and gone by the
    // time of a click.
    connect(generateButton, &QToolButton::clicked, this, [this, chip] { generate(chip); });
    connect(dismissButton, &QToolButton::clicked, this, [this, chip] { dismiss(chip); });
    return frame;
}

// Starts the chip's document, or stops it if it is the one being written. The session is asked at
// the click, so the choice rests on the current state and not on how the chip was drawn.
void SuggestedDocumentsStrip::generate(const SuggestionChip& chip) {
    const DetectedIntent& intent = chip.intents.first();
    // A letter's chip stops its own letter: the strip is the only place that shows it being written.
    if (chip.kind == SuggestionChip::Kind::document && m_session.generatingIntentId() == intent.id) {
        m_session.cancelTask(SessionStore::Workflow::generation);
        m_session.logDebugEvent(QStringLiteral("Document generation cancelled by user"));
        return;
    }
    // Checked only after the stop case, so a running letter can be stopped even without this
    // callback; otherwise the click does nothing.
    if (!m_actions.generateDocument)
        return;
    // Handing the task to the session is what lets a later click on the chip cancel it. An empty
    // task is not stored, so it cannot replace one already there.
    if (const Task task = m_actions.generateDocument(intent); !task.isEmpty())
        m_session.setTask(SessionStore::Workflow::generation, task);
}

// A chip can stand for several intents, and all of them are dismissed together: one standing for
// three passes three ids in a single call. Leaving some out would let the remaining ones bring a
// chip back.
void SuggestedDocumentsStrip::dismiss(const SuggestionChip& chip) {
    QList<QUuid> ids;
    for (const DetectedIntent& intent : chip.intents)
        ids.append(intent.id);
    m_session.dismissIntents(ids);
}

} // namespace vantrel
