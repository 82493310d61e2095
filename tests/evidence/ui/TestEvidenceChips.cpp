// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "evidence/ContextCart.h"
#include "evidence/ui/EvidenceChip.h"
#include "evidence/ui/EvidenceChips.h"
#include "evidence/ui/EvidencePanel.h"
#include "platform/ui/AccessibleTree.h"
#include "platform/ui/BusySpinner.h"
#include "session/SessionStore.h"
#include "support/DeliveredEvents.h"
#include "support/ShownText.h"
#include "support/UnnamedControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdlib>

using namespace vantrel;

namespace {

// The id is the key that the fixture's lookup compares with a request's kind. The type decides
// whether that request gets a chip.
ActionDefinition action(const QString& id, ActionType type, const QString& label) {
    ActionDefinition definition;
    definition.id = id;
    definition.label = label;
    definition.icon = QStringLiteral("books.vertical");
    definition.type = type;
    return definition;
}

// Each call draws a new UUID, so two requests with equal arguments stay distinct in m_made and in
// the session. Keep the returned object, because its id is the only handle on its chip and its
// search state.
DetectedIntent intent(const QString& kind, std::optional<QString> target,
                      const QString& evidence = QStringLiteral("look it up")) {
    return {QUuid::createUuid(), kind, IntentStatus::willDo, evidence, std::move(target)};
}

// Papers are numbered from 1, so resultsWith(2) holds "Paper 1" and "Paper 2". With 0 the loop is
// skipped and the state is still a results state, with an empty paper list.
EvidenceSearchState resultsWith(int papers) {
    EvidenceSearchResult result{QStringLiteral("q"), std::nullopt, {}, QStringLiteral("raw")};
    for (int i = 1; i <= papers; ++i) {
        EvidencePaper paper;
        paper.index = i;
        paper.title = QStringLiteral("Paper %1").arg(i);
        paper.url = QStringLiteral("https://e.org/%1").arg(i);
        result.papers.append(paper);
    }
    return EvidenceSearchState::results(result);
}

} // namespace

// Checks how evidence chips and their popover follow the search state kept in the session. The
// tests make requests, turn them into chips with show(), then set states in the session by hand
// and look at the chips and the presented panel. The callbacks given to EvidenceChips only record
// searches, so no search runs and nothing moves unless a test sets the next state. A popover opens
// by itself when a searching state is followed by an end state, which is why many tests set
// searching() first.
class TestEvidenceChips : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The store is built from the settings, the cart from the store and the chips from the cart.
    // Members are destroyed in reverse order, so at the fixture's end each goes before what it was
    // built from.
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<SessionStore> m_session;
    std::unique_ptr<ContextCart> m_cart;
    QList<ActionDefinition> m_library;
    // Ids of requests whose search was asked for without a typed question, in call order.
    QList<QUuid> m_searched;
    // Requests searched with a question typed in the panel, each paired with the text that was
    // passed on.
    QList<std::pair<QUuid, QString>> m_searchedWith;
    std::unique_ptr<EvidenceChips> m_chips;
    std::unique_ptr<QWidget> m_host; ///< lays the chips out, as the suggestions strip does
    // Holds only requests that got a chip. The pointers don't own: the chips are children of
    // m_host, so an entry must be taken out when its chip is deleted.
    QHash<QUuid, EvidenceChip*> m_made;

    // Gives null for a request without a chip, and the tests use the result unchecked, so ask only
    // for requests that have one.
    EvidenceChip* chipOf(const DetectedIntent& request) const { return m_made.value(request.id); }

    /// Asks for a chip for every request, as the strip does, and shows them.
    void show(const QList<DetectedIntent>& intents) {
        for (const DetectedIntent& request : intents) {
            // A request that is not a search yields null here and is left out of both the layout
            // and the map.
            if (EvidenceChip* chip = m_chips->makeChip(request, m_host.get())) {
                m_host->layout()->addWidget(chip);
                m_made.insert(request.id, chip);
            }
        }
        // A child widget counts as visible only while its window is shown, so the isVisible()
        // checks depend on this.
        m_host->show();
    }

    // click() does nothing on a disabled button, so the button must be enabled for the tap to
    // count.
    static void tap(QToolButton* button) {
        button->click();
        QCoreApplication::processEvents(); // taps are handled queued
    }

private Q_SLOTS:
    // Runs once, ahead of the first init(), so the tree is installed before the fixture creates
    // any widget.
    void initTestCase() { AccessibleTree::install(); }

    // Runs before every test function and again for each data row, so no chip, popover or recorded
    // search carries over.
    void init() {
        m_settings = std::make_unique<Settings>(m_dir.filePath(QStringLiteral("settings.ini")));
        m_session = std::make_unique<SessionStore>(*m_settings);
        m_cart = std::make_unique<ContextCart>(*m_session);
        m_library = {
            action(QStringLiteral("literatureReview"), ActionType::search, QStringLiteral("Literature & review")),
            action(QStringLiteral("referral"), ActionType::document, QStringLiteral("Referral"))};
        // Reads m_library through this at call time and returns a copy of the match, or nullopt
        // for an unknown kind.
        const auto lookup = [this](const QString& kind) -> std::optional<ActionDefinition> {
            for (const ActionDefinition& definition : std::as_const(m_library))
                if (definition.id == kind)
                    return definition;
            return std::nullopt;
        };
        m_searched.clear();
        m_searchedWith.clear();
        EvidenceChips::Actions run;
        run.search = [this](const DetectedIntent& request) { m_searched.append(request.id); };
        run.searchWith = [this](const DetectedIntent& request, const QString& question) {
            m_searchedWith.append({request.id, question});
        };
        // The search state goes first, then the chip. Taking the entry out of m_made leaves no
        // pointer to a chip about to be deleted, and deleteLater() lets the chip outlive the
        // handling of its own button's tap.
        run.dismiss = [this](const QUuid& id) {
            m_session->removeEvidenceSearch(id);
            m_made.take(id)->deleteLater(); // the strip drops a dismissed request's chip
        };
        m_chips =
            std::make_unique<EvidenceChips>(*m_cart, lookup, run, [] { return QStringLiteral("research.example"); });
        // Emptied before the old host is replaced below, since destroying that host deletes the
        // chips these pointers name.
        m_made.clear();
        m_host = std::make_unique<QWidget>();
        // Constructing the layout with the host as parent installs it there and hands over
        // ownership; show() finds it again through layout().
        new QHBoxLayout(m_host.get());
    }

    void onlySearchRequestsGetChips() {
        const DetectedIntent review = intent(QStringLiteral("literatureReview"), QStringLiteral("statins?"));
        const DetectedIntent withoutTarget =
            intent(QStringLiteral("literatureReview"), std::nullopt, QStringLiteral("check the trials"));
        const DetectedIntent referral = intent(QStringLiteral("referral"), QStringLiteral("cardiology"));
        show({review, referral, withoutTarget});
        // Three requests go in, but the referral's definition is a document action, so two chips
        // come out.
        QCOMPARE(m_made.size(), 2);
        QCOMPARE(m_chips->chips().size(), 2);
        QCOMPARE(test::shownText(chipOf(review)->toolTip()), QStringLiteral("statins?"));
        // Without a target the tooltip falls back to the request's evidence, set in quotation
        // marks; a target appears without them.
        QCOMPARE(test::shownText(chipOf(withoutTarget)->toolTip()), QStringLiteral("\"check the trials\""));
        QCOMPARE(chipOf(review)->labelText(), QStringLiteral("Literature & review"));
    }

    void aTooltipShowsTheQuestionsTagsAsText() {
        // The question is the model's reading of the dictation: whatever it holds is shown, not rendered.
        const DetectedIntent tagged =
            intent(QStringLiteral("literatureReview"), QStringLiteral("<b>statins</b> & <i>age</i>?"));
        show({tagged});
        QCOMPARE(test::shownText(chipOf(tagged)->toolTip()), QStringLiteral("<b>statins</b> & <i>age</i>?"));
    }

    void chipShowsItsSearch() {
        const DetectedIntent review = intent(QStringLiteral("literatureReview"), QStringLiteral("statins?"));
        show({review});
        EvidenceChip* chip = chipOf(review);

        // No events are processed between a state change and its checks, so the chip has to update
        // within the call itself.
        m_session->setEvidenceSearch(review.id, EvidenceSearchState::searching());
        QVERIFY(chip->spinner()->isVisible());
        QVERIFY(!chip->mainButton()->isEnabled());
        // A request can still be dropped while its search runs, although the main button is
        // blocked.
        QVERIFY(chip->dismissButton()->isEnabled());

        m_session->setEvidenceSearch(review.id, resultsWith(12));
        QVERIFY(!chip->spinner()->isVisible());
        QVERIFY(chip->mainButton()->isEnabled());
        QCOMPARE(chip->labelText(), QStringLiteral("Literature & review (12)"));

        // An empty result shows the plain label, not a count of "(0)".
        m_session->setEvidenceSearch(review.id, resultsWith(0));
        QCOMPARE(chip->labelText(), QStringLiteral("Literature & review"));
    }

    void tapStartsASearchOrOpensThePanel() {
        const DetectedIntent review = intent(QStringLiteral("literatureReview"), std::nullopt);
        show({review});
        tap(chipOf(review)->mainButton());
        QCOMPARE(m_searched, QList<QUuid>{review.id});

        // A failure set without a search waits for the next tap.
        m_session->setEvidenceSearch(review.id,
                                     EvidenceSearchState::failed(QStringLiteral("Couldn't extract a question.")));
        QVERIFY(!m_chips->presentedIntentId());
        tap(chipOf(review)->mainButton());
        // Still one search: with a failure present, the second tap opened the panel and did not
        // search again.
        QCOMPARE(m_searched.size(), 1);
        QCOMPARE(m_chips->presentedIntentId(), std::optional<QUuid>(review.id));
        QCOMPARE(m_chips->presentedPanel()->stateText(), QStringLiteral("Couldn't extract a question."));

        // A question typed in the panel is searched for this request; the popover stays open.
        m_chips->presentedPanel()->questionField()->setPlainText(QStringLiteral(" statins? "));
        m_chips->presentedPanel()->searchButton()->click();
        QCOMPARE(m_searchedWith.size(), 1);
        QCOMPARE(m_searchedWith.first(), std::pair(review.id, QStringLiteral("statins?")));
        // The recording callback changes no state, so the search's run and its end are played by
        // hand.
        m_session->setEvidenceSearch(review.id, EvidenceSearchState::searching());
        m_session->setEvidenceSearch(review.id, resultsWith(2));
        QCOMPARE(m_chips->presentedIntentId(), std::optional<QUuid>(review.id));
        QCOMPARE(m_chips->presentedPanel()->paperRows().size(), 2);
    }

    void endedSearchOpensItsPopoverAndClosesAnother() {
        const DetectedIntent first = intent(QStringLiteral("literatureReview"), QStringLiteral("statins?"));
        const DetectedIntent second = intent(QStringLiteral("literatureReview"), QStringLiteral("aspirin?"));
        show({first, second});
        m_session->setEvidenceSearch(first.id, EvidenceSearchState::searching());
        // This failure has no searching state before it, so its popover opens only through the tap
        // below.
        m_session->setEvidenceSearch(second.id, EvidenceSearchState::failed(QStringLiteral("Not connected.")));
        tap(chipOf(second)->mainButton());
        QCOMPARE(m_chips->presentedIntentId(), std::optional<QUuid>(second.id));

        // The first request's running search ends while the second's popover is open. Only one
        // popover is presented at a time, so the first takes its place.
        m_session->setEvidenceSearch(first.id, resultsWith(3));

        QCOMPARE(m_chips->presentedIntentId(), std::optional<QUuid>(first.id));
        QCOMPARE(m_chips->presentedPanel()->paperRows().size(), 3);
    }

    void dismissClosesThePopoverAndHidesTheChip() {
        const DetectedIntent review = intent(QStringLiteral("literatureReview"), QStringLiteral("statins?"));
        show({review});
        m_session->setEvidenceSearch(review.id, EvidenceSearchState::searching());
        m_session->setEvidenceSearch(review.id, resultsWith(1));
        QVERIFY(m_chips->presentedPanel());

        tap(chipOf(review)->dismissButton());
        // processEvents() does not deliver deferred deletes, so the chip passed to deleteLater()
        // is destroyed here, before the checks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QVERIFY(!m_chips->presentedIntentId());
        QVERIFY(!m_chips->presentedPanel());
        QVERIFY(m_chips->chips().isEmpty());
    }

    void chipThatGoesTakesItsPopover() {
        const DetectedIntent review = intent(QStringLiteral("literatureReview"), QStringLiteral("statins?"));
        show({review});
        m_session->setEvidenceSearch(review.id, EvidenceSearchState::searching());
        m_session->setEvidenceSearch(review.id, resultsWith(1));
        QVERIFY(m_chips->presentedPanel());

        // The chip is deleted directly and its search state stays in the session, unlike a
        // dismissal. The checks follow with no event pass, so the popover must be given up during
        // the destruction.
        delete m_made.take(review.id); // a new detection replaced the requests

        QVERIFY(!m_chips->presentedIntentId());
        QVERIFY(!m_chips->presentedPanel());
        QVERIFY(m_chips->chips().isEmpty());
    }

    void aFailureLineFitsTheOpenPopover_data() {
        QTest::addColumn<bool>("openBefore"); // the popover showed results before the failing search

        QTest::newRow("opened on the failure") << false;
        QTest::newRow("a failure in the open popover") << true;
    }
    void aFailureLineFitsTheOpenPopover() {
        QFETCH(bool, openBefore);
        const QString message =
            QStringLiteral("Connect your Consensus account in Settings \u25B8 Integrations to search the literature.");
        const DetectedIntent review = intent(QStringLiteral("literatureReview"), QStringLiteral("statins?"));
        show({review});
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
        // In this case the popover is already sized for one paper and must refit to the failure
        // line; otherwise it is first laid out with the failure.
        if (openBefore) {
            m_session->setEvidenceSearch(review.id, EvidenceSearchState::searching());
            m_session->setEvidenceSearch(review.id, resultsWith(1));
            QVERIFY(m_chips->presentedPanel());
        }
        m_session->setEvidenceSearch(review.id, EvidenceSearchState::searching());
        m_session->setEvidenceSearch(review.id, EvidenceSearchState::failed(message));
        QVERIFY(m_chips->presentedPanel());
        QWidget* popover = m_chips->presentedPanel()->window();
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        QVERIFY(test::processEventsUntilQuiet()); // a new state's widgets show queued, then the popover fits them

        QLabel* line = nullptr;
        for (QLabel* label : popover->findChildren<QLabel*>())
            if (label->text() == message)
                line = label;
        QVERIFY(line && line->isVisible());
        // The height the wrapped text needs at the label's present width. If the label did not
        // wrap, this would be -1 and the next check would fail.
        const int needed = line->heightForWidth(line->width());
        // Guards the test itself: a message that fits on one line would pass the height check
        // without proving anything.
        QVERIFY2(needed > line->fontMetrics().lineSpacing(), "the line should need more than one line here");
        QVERIFY2(line->height() >= needed,
                 qPrintable(QStringLiteral("%1 px shown of %2").arg(line->height()).arg(needed)));
        // Maps the line's lower edge into the popover. A label at y 40 with height 34 ends at 74,
        // so the popover must be at least 74 high.
        QVERIFY(line->mapTo(popover, QPoint(0, line->height())).y() <= popover->height());
        auto* open = popover->findChild<QPushButton*>(QStringLiteral("openSettingsTab"));
        QVERIFY(open && open->isVisible());
        QCOMPARE(open->text(), QStringLiteral("Open Settings \u25B8 Integrations"));
        // A button narrower than its size hint would cut off its text.
        QVERIFY(open->width() >= open->sizeHint().width());
        QVERIFY(open->mapTo(popover, QPoint(0, open->height())).y() <= popover->height());
    }

    void aGrowingPopoverStaysAtItsChip_data() {
        QTest::addColumn<bool>("roomAbove"); // whether the screen has room above the chip

        QTest::newRow("above the chip") << true;
        QTest::newRow("below the chip, at the screen's top") << false;
    }
    void aGrowingPopoverStaysAtItsChip() {
        QFETCH(bool, roomAbove);
        const DetectedIntent review = intent(QStringLiteral("literatureReview"), QStringLiteral("statins?"));
        show({review});
        const QRect available = m_host->screen()->availableGeometry();
        // Three quarters down an area 800 high puts the host 600 below its top, which leaves room
        // above the chip. At the very top there is none, so the popover must go below.
        m_host->move(available.left() + available.width() / 4,
                     roomAbove ? available.top() + available.height() * 3 / 4 : available.top());
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
        EvidenceChip* chip = chipOf(review);
        m_session->setEvidenceSearch(review.id, EvidenceSearchState::searching());
        m_session->setEvidenceSearch(review.id, resultsWith(1));
        QVERIFY(m_chips->presentedPanel());
        QWidget* popover = m_chips->presentedPanel()->window();
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        QVERIFY(test::processEventsUntilQuiet());
        // Taken once the layout has settled, as the baseline that the six-paper panel must exceed.
        const int opened = popover->height();

        m_session->setEvidenceSearch(review.id, EvidenceSearchState::searching());
        m_session->setEvidenceSearch(review.id, resultsWith(6));
        QVERIFY(test::processEventsUntilQuiet());

        QVERIFY2(popover->height() > opened, "the panel should need more room for six papers");
        const QRect chipAt(chip->mapToGlobal(QPoint(0, 0)), chip->size());
        const QRect at = popover->geometry();
        // Uses top plus height because QRect::bottom() is one less than that. A popover at top 100
        // with height 300 above a chip at top 400 gives a gap of 0. An overlap comes out negative,
        // so the check takes the absolute value.
        const int gap =
            roomAbove ? chipAt.top() - (at.top() + at.height()) : at.top() - (chipAt.top() + chipAt.height());
        QVERIFY2(std::abs(gap) <= 1, qPrintable(QStringLiteral("%1 px from the chip's edge").arg(gap)));
        QVERIFY2(available.contains(at), "the popover should stay within the screen");
    }

    void anOpenPopoverIsANamedWindowWithNamedControls_data() {
        QTest::addColumn<bool>("failed");

        QTest::newRow("results") << false;
        QTest::newRow("failure") << true;
    }
    void anOpenPopoverIsANamedWindowWithNamedControls() {
        QFETCH(bool, failed);
        const DetectedIntent review = intent(QStringLiteral("literatureReview"), QStringLiteral("statins?"));
        show({review});
        m_session->setEvidenceSearch(review.id, EvidenceSearchState::searching());
        // Either way of ending a search opens the popover, so both rows reach the same checks with
        // different controls inside.
        m_session->setEvidenceSearch(
            review.id, failed ? EvidenceSearchState::failed(QStringLiteral(
                                    "Not connected to Consensus. Connect in Settings \u25B8 Integrations."))
                              : resultsWith(2));
        QVERIFY(m_chips->presentedPanel());
        QWidget* popover = m_chips->presentedPanel()->window();
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        QVERIFY(test::processEventsUntilQuiet()); // a new state's widgets show queued, then the popover fits them

        QAccessibleInterface* shown = test::windowInTree(popover);
        QVERIFY2(shown, "the open popover is not in the tree");
        QCOMPARE(shown->role(), QAccessible::Window);
        QCOMPARE(shown->text(QAccessible::Name), QStringLiteral("Evidence"));
        const test::ReachedControls controls = test::reachedControls(shown);
        // Without this minimum, a walk that reached no controls would leave the indistinct list
        // empty and pass.
        QVERIFY(controls.reached >= 2); // at least the question and a button
        QVERIFY2(controls.indistinct.isEmpty(), qPrintable(controls.indistinct.join(QStringLiteral(", "))));
    }
};

// Supplies main() with an application object and runs the private slots as tests. The moc file is
// included below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestEvidenceChips)
#include "TestEvidenceChips.moc"
