// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/ui/EvidencePanel.h"

#include "core/SettingsLink.h"
#include "evidence/ContextCart.h"
#include "evidence/ui/PaperRow.h"
#include "platform/ui/BusySpinner.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/SymbolIcon.h"
#include "session/SessionStore.h"

#include <QAbstractTextDocumentLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

namespace vantrel {

namespace {

// Shows one request's evidence search as the session stores it, and turns ticked papers into a
// cart snippet or a References section. The constructor builds the fixed parts once; the state
// area between them is torn down and rebuilt by render() when the stored state differs from
// m_rendered, the copy the widgets were built from. A search goes out through m_onSearch, and its
// outcome is read back from the session. Ticks and open abstracts are kept as list positions
// outside the rows, so that a rebuilt row gets its old look back.
constexpr int paperListMaxHeight = 380;
constexpr int rawTextMaxHeight = 360;
constexpr int questionMaxLines = 3;

QLabel* secondaryLabel(const QString& text, double pointSize, QWidget* parent) {
    return plainLabel(text, parent, {.pointSize = pointSize, .role = QPalette::PlaceholderText});
}

/// A vertically scrolling area of at most `maxHeight` around `content`, as tall as the content up to that.
QScrollArea* scrolling(QWidget* content, int maxHeight, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setFocusPolicy(Qt::NoFocus); // no blank Tab stop: its controls take the focus
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    // The width has to be known before a layout has run, so it is derived: the panel less the
    // outer layout's side margins (14 + 14 = 28) less the scroll bar. With a 16 pixel bar that is
    // 480 - 28 - 16 = 436. The 28 must change along with the constructor's margins.
    const int width = EvidencePanel::panelWidth - 28 - area->verticalScrollBar()->sizeHint().width();
    const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    // Content 120 high gets an area of 122; content 500 high gets `maxHeight` and scrolls.
    area->setFixedHeight(std::min(maxHeight, height + 2));
    return area;
}

} // namespace

// Keeps references to the cart and its session, so both must outlive the panel. The handlers reach
// into the child widgets, so they are connected only once those exist; the closing render() then
// draws what the session already holds.
EvidencePanel::EvidencePanel(const DetectedIntent& intent, ContextCart& cart, SearchAction onSearch,
                             const QString& serviceHost, QWidget* parent)
    : QWidget(parent), m_intent(intent), m_cart(cart), m_session(cart.session()), m_onSearch(std::move(onSearch)) {
    setFixedWidth(panelWidth);
    setPalette(QPalette(QColor(0xf2, 0xf2, 0xf2), Qt::white)); // the light look on any desktop theme
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);

    QLabel* title = secondaryLabel(tr("EVIDENCE \u00B7 CONSENSUS"), 10, this);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    title->setFont(titleFont);
    layout->addWidget(title);

    auto* questionRow = new QHBoxLayout;
    questionRow->setSpacing(6);
    m_question = new QPlainTextEdit(this);
    m_question->setPlaceholderText(tr("Research question"));
    m_question->setAccessibleName(tr("Research question"));
    m_question->setTabChangesFocus(true);
    QFont questionFont = m_question->font();
    questionFont.setPointSizeF(12);
    m_question->setFont(questionFont);
    questionRow->addWidget(m_question, 1);
    m_search = new QToolButton(this);
    // In the panel's own ink: the desktop's text colour is near white on a dark theme.
    m_search->setIcon(symbolIcon(QStringLiteral("magnifyingglass"), palette().color(QPalette::ButtonText)));
    m_search->setAccessibleName(tr("Search"));
    m_search->setToolTip(tr("Search Consensus with this question. This text is sent to %1.").arg(serviceHost));
    questionRow->addWidget(m_search, 0, Qt::AlignVCenter);
    layout->addLayout(questionRow);

    m_stateArea = new QWidget(this);
    m_stateLayout = new QVBoxLayout(m_stateArea);
    m_stateLayout->setContentsMargins(0, 0, 0, 0);
    m_stateLayout->setSpacing(6);
    layout->addWidget(m_stateArea);

    m_actions = new QWidget(this);
    auto* actions = new QVBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(6);
    auto* divider = new QFrame(m_actions);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    actions->addWidget(divider);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_addToCart = new QPushButton(tr("Add to context cart"), m_actions);
    m_addToCart->setToolTip(tr("Stage the selected citations for the next Enhance or document generation."));
    buttons->addWidget(m_addToCart);
    m_insertReferences = new QPushButton(tr("Insert references"), m_actions);
    m_insertReferences->setToolTip(tr("Append a References section to the selected note version."));
    buttons->addWidget(m_insertReferences);
    buttons->addStretch(1);
    m_selectedCount =
        plainLabel(QString(), m_actions, {.pointSize = 10, .wraps = false, .role = QPalette::PlaceholderText});
    buttons->addWidget(m_selectedCount);
    actions->addLayout(buttons);
    m_feedback =
        plainLabel(QString(), m_actions, {.pointSize = 10, .weight = QFont::Medium, .role = QPalette::PlaceholderText});
    m_feedback->hide();
    actions->addWidget(m_feedback);
    layout->addWidget(m_actions);
    layout->addStretch(1);

    connect(m_question, &QPlainTextEdit::textChanged, this, &EvidencePanel::questionChanged);
    // textChanged has not fired yet, so the first height and button state are set by hand.
    // m_rendered is still none, which counts as no search running.
    questionChanged();
    connect(m_search, &QToolButton::clicked, this, &EvidencePanel::search);
    connect(m_addToCart, &QPushButton::clicked, this, &EvidencePanel::addToCart);
    connect(m_insertReferences, &QPushButton::clicked, this, &EvidencePanel::insertReferences);
    // Searches are looked up by intent id, so a change that leaves this intent's state as drawn
    // causes no rebuild, and the rows and their scroll position stay. The version fields bear only
    // on the references button.
    connect(&m_session, &SessionStore::fieldChanged, this, [this](SessionStore::Field field) {
        if (field == SessionStore::Field::evidenceSearches && state() != m_rendered)
            render();
        else if (field == SessionStore::Field::selectedVersionId || field == SessionStore::Field::versions)
            refreshSelectionActions();
    });
    render();
}

void EvidencePanel::questionChanged() {
    // Grows with the question from one line to three, then scrolls.
    const int wanted = int(m_question->document()->documentLayout()->documentSize().height());
    // QPlainTextEdit's document layout gives its height in lines, not pixels, so it can be clamped
    // as a line count: 0 becomes 1, 2 stays 2, and 5 becomes 3 with the scroll bar allowed.
    const int lines = std::clamp(wanted, 1, questionMaxLines);
    m_question->setVerticalScrollBarPolicy(wanted > questionMaxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const QMargins margins = m_question->contentsMargins();
    m_question->setFixedHeight(lines * m_question->fontMetrics().lineSpacing() + margins.top() + margins.bottom() +
                               int(2 * m_question->document()->documentMargin()) + 2);
    refreshSearchButton();
}

// Read afresh from the session on each call. m_rendered is what the widgets show, and comparing
// the two tells whether a redraw is due.
std::optional<EvidenceSearchState> EvidencePanel::state() const { return m_session.evidenceSearch(m_intent.id); }

// Walks the papers and not the ticks, because a QSet has no fixed order: the result follows the
// list, and ticks past its end drop out.
QList<EvidencePaper> EvidencePanel::selectedPapers() const {
    const std::optional<EvidenceSearchState> current = state();
    if (!current || current->kind != EvidenceSearchState::Kind::results)
        return {};
    QList<EvidencePaper> selected;
    const QList<EvidencePaper>& papers = current->result.papers;
    for (qsizetype position = 0; position < papers.size(); ++position) {
        if (m_selection.contains(int(position)))
            selected.append(papers.at(position));
    }
    return selected;
}

QString EvidencePanel::stateText() const { return m_stateLine ? m_stateLine->text() : QString(); }

// isHidden() asks about the label's own flag. isVisible() would also be false while the panel is
// off screen, and a message already set would seem missing.
std::optional<QString> EvidencePanel::feedback() const {
    if (m_feedback->isHidden())
        return std::nullopt;
    return m_feedback->text();
}

bool EvidencePanel::showsActions() const { return !m_actions->isHidden(); }

bool EvidencePanel::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // A window fits a layout's size hint, which measures wrapped lines at some width of its own: at the
    // panel's fixed width a long notice needs more lines, so the panel takes the height its content needs there.
    if (event->type() == QEvent::LayoutRequest)
        setFixedHeight(layout()->totalHeightForWidth(panelWidth));
    return handled;
}

// Refills the field on each show: with the query behind the stored results, else with the intent's
// target, or empty if it has none. setPlainText() emits textChanged, so questionChanged() then
// adjusts the height and the search button.
void EvidencePanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const std::optional<EvidenceSearchState> current = state();
    if (current && current->kind == EvidenceSearchState::Kind::results)
        m_question->setPlainText(current->result.query);
    else
        m_question->setPlainText(m_intent.target.value_or(QString()));
}

// m_rendered is set first, since the branches below, refreshSearchButton() and countSelection()
// all read it. The search button lies outside the cleared area, so its click can end up here
// without deleting the button.
void EvidencePanel::render() {
    m_rendered = state();
    // These point at widgets deleted just below, so they are reset first and none is left
    // dangling.
    m_rows.clear();
    m_stateLine = nullptr;
    m_header = nullptr;
    // Taking item 0 moves the rest up until the layout gives null. Deleting a widget deletes its
    // children too, so a row built inside one wrapper widget goes in one step.
    while (QLayoutItem* item = m_stateLayout->takeAt(0)) {
        delete item->widget();
        delete item->layout();
        delete item;
    }
    // Only renderResults() shows the section again, and only when there are papers to tick.
    m_actions->hide();

    if (!m_rendered) {
        m_stateLine = secondaryLabel(tr("Search to fetch evidence for this question."), 12, m_stateArea);
        m_stateLine->setContentsMargins(0, 8, 0, 8);
        m_stateLayout->addWidget(m_stateLine);
    } else if (m_rendered->kind == EvidenceSearchState::Kind::searching) {
        auto* row = new QWidget(m_stateArea);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 24, 0, 24);
        rowLayout->setSpacing(8);
        rowLayout->addStretch(1);
        rowLayout->addWidget(new BusySpinner(row));
        m_stateLine = secondaryLabel(tr("Searching Consensus\u2026"), 12, row);
        m_stateLine->setWordWrap(false);
        rowLayout->addWidget(m_stateLine);
        rowLayout->addStretch(1);
        m_stateLayout->addWidget(row);
    } else if (m_rendered->kind == EvidenceSearchState::Kind::failed) {
        auto* row = new QWidget(m_stateArea);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 8, 0, 8);
        rowLayout->setSpacing(6);
        const QColor orange(0x9a, 0x4f, 0x00);
        auto* icon = new QLabel(row);
        icon->setPixmap(symbolIcon(QStringLiteral("exclamationmark.triangle"), orange).pixmap(14, 14));
        rowLayout->addWidget(icon, 0, Qt::AlignTop);
        m_stateLine = plainLabel(m_rendered->message, row, {.pointSize = 12});
        QPalette palette = m_stateLine->palette();
        palette.setColor(QPalette::WindowText, orange);
        m_stateLine->setPalette(palette);
        rowLayout->addWidget(m_stateLine, 1);
        m_stateLayout->addWidget(row);
        // The lambda holds its own copy of the tab name, as the local optional is gone by the time
        // of a click.
        if (const std::optional<QString> tab = settingsTabNamedIn(m_rendered->message)) {
            auto* open = new QPushButton(QStringLiteral("Open ") + settingsTabPath(*tab), m_stateArea);
            open->setObjectName(QStringLiteral("openSettingsTab"));
            connect(open, &QPushButton::clicked, this, [this, tab = *tab] { Q_EMIT settingsTabRequested(tab); });
            m_stateLayout->addWidget(open, 0, Qt::AlignLeft);
        }
    } else {
        renderResults(m_rendered->result);
    }
    refreshSearchButton();
    countSelection();
}

void EvidencePanel::renderResults(const EvidenceSearchResult& result) {
    if (result.header) {
        m_header = secondaryLabel(*result.header, 11, m_stateArea);
        m_stateLayout->addWidget(m_header);
    }
    if (result.papers.isEmpty()) {
        // Made without a parent, like `list` below: scrolling() passes it to
        // QScrollArea::setWidget(), which takes ownership.
        auto* raw = plainLabel(result.rawText, nullptr, {.pointSize = 11});
        raw->setTextInteractionFlags(Qt::TextSelectableByMouse);
        raw->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_stateLine = raw;
        m_stateLayout->addWidget(scrolling(raw, rawTextMaxHeight, m_stateArea));
        return;
    }
    auto* list = new QWidget;
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(10);
    for (qsizetype position = 0; position < result.papers.size(); ++position) {
        // The position identifies the row in both sets, and selectedPapers() looks papers up by
        // the same number.
        const int at = int(position);
        auto* row =
            new PaperRow(result.papers.at(position), m_selection.contains(at), m_expandedAbstracts.contains(at), list);
        // A tick updates the set and the count without a render, so the list does not jump.
        // Ticking the first and third rows leaves {0, 2}.
        connect(row, &PaperRow::selectionToggled, this, [this, at](bool selected) {
            if (selected)
                m_selection.insert(at);
            else
                m_selection.remove(at);
            countSelection();
        });
        // Kept only for the next render; the row has already opened or closed its own text.
        connect(row, &PaperRow::abstractToggled, this, [this, at](bool open) {
            if (open)
                m_expandedAbstracts.insert(at);
            else
                m_expandedAbstracts.remove(at);
        });
        listLayout->addWidget(row);
        m_rows.append(row);
    }
    listLayout->addStretch(1);
    m_stateLayout->addWidget(scrolling(list, paperListMaxHeight, m_stateArea));
    m_actions->show();
}

// Off during a search, so that a second one is not started from here, and off for a question of
// blanks alone, which search() would trim to nothing.
void EvidencePanel::refreshSearchButton() {
    const bool searching = m_rendered && m_rendered->kind == EvidenceSearchState::Kind::searching;
    m_search->setEnabled(!searching && !m_question->toPlainText().trimmed().isEmpty());
}

// Without a drawn list the limit is 0, and so is the count. Ticks {0, 2, 5} over three papers give
// 2.
void EvidencePanel::countSelection() {
    const bool listed = m_rendered && m_rendered->kind == EvidenceSearchState::Kind::results;
    const qsizetype papers = listed ? m_rendered->result.papers.size() : 0;
    // Ticks outlive a render, so a tick may point past a shorter list.
    m_selectedPaperCount =
        std::count_if(m_selection.cbegin(), m_selection.cend(), [papers](int at) { return at < papers; });
    refreshSelectionActions();
}

// Also called when only the note version changed, hence the stored count. References need a
// selected version to go into; the cart does not.
void EvidencePanel::refreshSelectionActions() {
    m_addToCart->setEnabled(m_selectedPaperCount > 0);
    m_insertReferences->setEnabled(m_selectedPaperCount > 0 && m_session.selectedVersionId().has_value());
    m_selectedCount->setText(tr("%1 selected").arg(m_selectedPaperCount));
}

void EvidencePanel::setFeedback(const std::optional<QString>& text) {
    m_feedback->setText(text.value_or(QString()));
    m_feedback->setVisible(text.has_value());
}

// Ticks and open abstracts are positions in the old list, so they are dropped before m_onSearch
// runs: it may change the session at once, and the render that follows must not apply them to the
// new papers.
void EvidencePanel::search() {
    setFeedback(std::nullopt);
    m_selection.clear();
    m_expandedAbstracts.clear();
    m_onSearch(m_question->toPlainText().trimmed());
    if (state() == m_rendered)
        render(); // the host left the state as it was: the rows still show the old ticks and abstracts
}

// Sends the ticked papers with the question as it now stands in the field, and words the cart's
// answer as feedback. With nothing to add, an older message is cleared.
void EvidencePanel::addToCart() {
    const QList<EvidencePaper> papers = selectedPapers();
    const ContextCart::EvidenceSnippetAddResult added = m_cart.addEvidenceSnippet(papers, m_question->toPlainText());
    const QLocale locale;
    using Kind = ContextCart::EvidenceSnippetAddResult::Kind;
    switch (added.kind) {
    case Kind::added:
        return setFeedback(tr("%1 citation(s) staged in the context cart.").arg(locale.toString(papers.size())));
    case Kind::clipped:
        return setFeedback(
            tr("Added, but clipped to %1 chars to fit the cart.").arg(locale.toString(added.keptCharacters)));
    case Kind::atCharacterLimit:
        return setFeedback(tr("Cart is at its character limit \u2014 remove something first."));
    case Kind::cartFull:
        return setFeedback(tr("Cart is full (%1 items) \u2014 remove something first.")
                               .arg(locale.toString(ContextCart::cartSnippetLimit)));
    case Kind::nothingToAdd:
        return setFeedback(std::nullopt);
    }
}

// Edits a copy of the version list and hands it back through setVersions(). With no version
// selected, or an id that is not in the list, it leaves the note and the feedback alone.
void EvidencePanel::insertReferences() {
    QList<TranscriptVersion> versions = m_session.versions();
    const std::optional<QUuid> selectedId = m_session.selectedVersionId();
    const qsizetype index = selectedId ? versionIndex(versions, *selectedId) : -1;
    if (index < 0)
        return;
    TranscriptVersion* version = &versions[index];
    QStringList lines;
    const QList<EvidencePaper> papers = selectedPapers();
    // Numbered by place among the ticked papers: ticks on the second and fifth rows become 1 and
    // 2.
    for (qsizetype i = 0; i < papers.size(); ++i)
        lines.append(QString::number(i + 1) + QStringLiteral(". ") + papers.at(i).citation());
    // Either way one blank line precedes the heading: a body that ends in a newline needs one
    // more, another needs two.
    const QString separator = version->body.endsWith(QLatin1Char('\n')) ? QStringLiteral("\n") : QStringLiteral("\n\n");
    version->body += separator + QStringLiteral("References\n") + lines.join(QLatin1Char('\n'));
    const QString title = version->title;
    m_session.setVersions(versions);
    (void)m_session.persistToHistory();
    setFeedback(tr("References inserted into \"%1\".").arg(title));
}

} // namespace vantrel
