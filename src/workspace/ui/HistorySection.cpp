// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/HistorySection.h"

#include "session/SessionStore.h"
#include "store/DictationHistoryStore.h"
#include "store/HistoryListModel.h"
#include "workspace/ui/HistoryListView.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace vantrel {

namespace {

/// The saved list's least height where the window has room for it.
constexpr int listLeastHeight = 360;

} // namespace

// Members are initialised in the order the header declares them. `m_failureBanner` has to come
// before the labels it parents and `m_model` before `m_list`, or these would be given pointers not
// yet set.
HistorySection::HistorySection(DictationHistoryStore& history, SessionStore& session, Confirm confirm, QWidget* parent)
    : QWidget(parent), m_history(history), m_session(session), m_confirm(std::move(confirm)), m_hint(new QLabel(this)),
      m_failureBanner(new QFrame(this)), m_bannerTitle(new QLabel(m_failureBanner)),
      m_bannerExplanation(new QLabel(m_failureBanner)), m_failureReason(new QLabel(m_failureBanner)),
      m_emptyState(new QWidget(this)),
      m_openingState(new QLabel(QStringLiteral("Opening your saved notes\u2026"), this)),
      m_model(new HistoryListModel(history, this)),
      m_list(new HistoryListView(
          *m_model, history, [this](const QUuid& id) { restore(id); }, [this](const QUuid& id) { remove(id); }, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("History"), this);
    QFont titleFont = title->font();
    // Scaled from the label's own font so it follows the desktop's text size: 10 pt becomes 16 pt.
    // The empty state's title reuses this font.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    m_hint->setObjectName(QStringLiteral("secondaryText"));
    // Wrapped where a large font leaves it no room beside the title: the page does not scroll sideways.
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header->addWidget(title);
    header->addStretch();
    header->addWidget(m_hint, 1);
    layout->addLayout(header);

    m_failureBanner->setObjectName(QStringLiteral("warningBanner"));
    auto* banner = new QVBoxLayout(m_failureBanner);
    banner->setContentsMargins(10, 10, 10, 10);
    banner->setSpacing(6);
    m_bannerTitle->setObjectName(QStringLiteral("bannerTitle"));
    m_bannerExplanation->setWordWrap(true);
    m_bannerExplanation->setObjectName(QStringLiteral("secondaryText"));
    m_failureReason->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Selectable, so the reason can be copied out of the banner.
    m_failureReason->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_failureReason->setWordWrap(true);
    banner->addWidget(m_bannerTitle);
    banner->addWidget(m_bannerExplanation);
    banner->addWidget(m_failureReason);
    layout->addWidget(m_failureBanner);

    auto* empty = new QVBoxLayout(m_emptyState);
    empty->addStretch();
    auto* emptyTitle = new QLabel(QStringLiteral("No Saved Dictations"), m_emptyState);
    emptyTitle->setFont(titleFont);
    auto* emptyText = new QLabel(QStringLiteral("Press Save on the Workbench to keep a snapshot here."), m_emptyState);
    for (QLabel* label : {emptyTitle, emptyText}) {
        label->setAlignment(Qt::AlignCenter);
        empty->addWidget(label);
    }
    empty->addStretch();
    // The empty state, the opening line and the list each take all the spare height. They can
    // share the layout because refresh() shows exactly one of them, and hidden widgets take no
    // room.
    layout->addWidget(m_emptyState, 1);

    m_openingState->setObjectName(QStringLiteral("secondaryText"));
    m_openingState->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_openingState, 1);

    layout->addWidget(m_list, 1);
    fitListWithin(listLeastHeight);

    // Every signal leads to the same refresh(), which reads the whole state from the store again,
    // so it does not matter which arrives first or whether several come together.
    connect(&m_history, &DictationHistoryStore::itemsChanged, this, &HistorySection::refresh);
    connect(&m_history, &DictationHistoryStore::loadFailureChanged, this, &HistorySection::refresh);
    connect(&m_history, &DictationHistoryStore::readOnlyNoticeChanged, this, &HistorySection::refresh);
    connect(&m_history, &DictationHistoryStore::saveFailureChanged, this, &HistorySection::refresh);
    connect(&m_history, &DictationHistoryStore::recoveryNoticeChanged, this, &HistorySection::refresh);
    connect(&m_history, &DictationHistoryStore::loadingChanged, this, &HistorySection::refresh);
    // The store may already hold notes or a failure, for which no signal will come.
    refresh();
}

// A page with room for 500 gives the usual 360; one with room for 250 gives 250. All three widgets
// get the same minimum, so the page keeps its height when one replaces another.
void HistorySection::fitListWithin(int height) {
    const int least = std::min(listLeastHeight, height);
    for (QWidget* widget : std::initializer_list<QWidget*>{m_emptyState, m_openingState, m_list})
        widget->setMinimumHeight(least);
}

int HistorySection::rowCount() const { return m_model->rowCount(); }

void HistorySection::refresh() {
    const qsizetype count = m_history.size();
    const std::optional<QString>& failure = m_history.loadFailure();
    const bool opening = m_history.isLoading();
    // This also replaces any message restore() left in the hint, which therefore lasts until the
    // store next reports a change.
    m_hint->setText(count == 0 ? QStringLiteral("Save the current dictation from the Workbench with its Save button.")
                               : QString::number(count) + QStringLiteral(" saved"));
    showBanner();
    // With a load failure a count of zero does not mean nothing was saved, so the empty state is
    // held back and the list stays in place under the banner.
    const bool empty = count == 0 && !failure;
    // While the store is still loading, "No Saved Dictations" could prove false a moment later, so
    // the opening line stands in for it. Once there are rows they show even during loading.
    m_openingState->setVisible(opening && empty);
    m_emptyState->setVisible(!opening && empty);
    m_list->setVisible(!empty);
}

// One banner serves four conditions, and only the first that holds is shown: with both a load
// failure and a save failure, the text is about the load failure. When none holds, the old texts
// stay in the labels but the banner is hidden.
void HistorySection::showBanner() {
    // Opening failed, a save failed, or the notes came from the backup: each says what happened, worst first.
    if (const std::optional<QString>& failure = m_history.loadFailure()) {
        m_bannerTitle->setText(QStringLiteral("\U0001F512 Saved notes could not be opened"));
        m_bannerExplanation->setText(
            QStringLiteral("Your notes are still on disk and nothing is being saved over them. This is usually the "
                           "keyring: unlock it if your desktop asks, then choose Retry on the Workbench."));
        m_failureReason->setText(*failure);
    } else if (const std::optional<QString>& notice = m_history.readOnlyNotice()) {
        m_bannerTitle->setText(QStringLiteral("Saving is paused in this window"));
        m_bannerExplanation->setText(
            QStringLiteral("Your saved notes are shown here as another window saved them, and nothing is saved "
                           "over them from this one. Sessions changed here stay in this window until then."));
        m_failureReason->setText(*notice);
    } else if (const std::optional<QString>& failure = m_history.saveFailure()) {
        m_bannerTitle->setText(QStringLiteral("Your latest changes could not be saved"));
        m_bannerExplanation->setText(
            // The reason under it names the cause and the step; a guess here would contradict it.
            QStringLiteral("They are still shown here, and Vantrel saves them again with your next change."));
        m_failureReason->setText(*failure);
    } else if (const std::optional<QString>& notice = m_history.recoveryNotice()) {
        m_bannerTitle->setText(QStringLiteral("Saved notes opened from the backup copy"));
        m_bannerExplanation->setText(*notice);
        // The notice is already the explanation here. An emptied reason also hides its label
        // below, so a reason from an earlier failure does not linger.
        m_failureReason->clear();
    }
    // Has to test the same four conditions as the chain above: one missing here would set its text
    // but never show it, and one missing there would show the banner with old text.
    m_failureBanner->setVisible(m_history.loadFailure() || m_history.readOnlyNotice() || m_history.saveFailure() ||
                                m_history.recoveryNotice());
    m_failureReason->setVisible(!m_failureReason->text().isEmpty());
}

// Finds the row by id at the moment of the click, since rows may have moved since the card was
// built. The search looks at headers and asks for the full item only on a match. An id no longer
// in the history does nothing. `restored` is emitted only when the session store accepted the
// item; either kind of failure is told in the hint, and the page stays.
void HistorySection::restore(const QUuid& id) {
    for (qsizetype row = 0; row < m_history.size(); ++row)
        if (m_history.header(row).id == id) {
            // A session that cannot be read is not restored: its header alone, saved back, would lose its texts.
            const Result<DictationHistoryItem> item = m_history.item(row);
            if (!item)
                m_hint->setText(item.error().message);
            else if (m_session.restoreHistoryItem(item.value()))
                Q_EMIT restored();
            else // the refusal's status line, where the clinician is looking
                m_hint->setText(m_session.audioPipelineStatus());
            return;
        }
}

bool HistorySection::focusRows() {
    // Asks whether the list would show within this page, not whether it is on screen now, so it
    // also answers correctly before the page itself is shown.
    if (!m_list->isVisibleTo(this))
        return false;
    m_list->setFocus(Qt::OtherFocusReason);
    return true;
}

void HistorySection::remove(const QUuid& id) {
    // Without a confirmation callback the session is deleted at once, so whoever passes an empty
    // one has to do any asking.
    if (!m_confirm) {
        m_history.remove(id);
        return;
    }
    // The answer may come after this call has returned, so the callback captures the id by value
    // and a guarded pointer to the page. If the page is gone by then nothing is deleted, and the
    // plain history pointer is not touched.
    m_confirm({QStringLiteral("Delete this saved dictation? It cannot be recovered."), QStringLiteral("Delete"), true},
              [history = &m_history, self = QPointer<HistorySection>(this), id] {
                  if (self)
                      history->remove(id);
              });
}

} // namespace vantrel
