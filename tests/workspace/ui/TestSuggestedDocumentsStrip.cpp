// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/ActionStore.h"
#include "core/Settings.h"
#include "platform/ui/BusySpinner.h"
#include "session/SessionStore.h"
#include "workspace/IntentPlanRefresh.h"
#include "workspace/ui/SuggestedDocumentsStrip.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vantrel;

namespace {

// Exercises the strip of document chips that is built from the session's detected intents and the
// action library. Before each test, init sets up new settings, session and library and loads the
// sample intents; the test then calls makeStrip, after any session state the strip has to start
// from. From there a test changes the session or library, or clicks a button, and reads the result
// back from the chip titles, the session and the recorded callbacks. The callbacks only record
// their calls, so no document is written and no model is fetched.
DetectedIntent intent(const QString& kind, const QString& evidence, std::optional<QString> target = std::nullopt,
                      IntentStatus status = IntentStatus::willDo) {
    // Each intent gets an id of its own, which is how the tests tell apart the three follow-ups
    // that share one chip.
    return {QUuid::createUuid(), kind, status, evidence, std::move(target)};
}

// Both buttons are found by object name. The evidence chip is a plain label without them, so the
// lookup gives null there, and titles() and chipTitled() depend on that.
QToolButton* generateButton(QWidget* chip) { return chip->findChild<QToolButton*>(QStringLiteral("chipGenerate")); }
QToolButton* dismissButton(QWidget* chip) { return chip->findChild<QToolButton*>(QStringLiteral("chipDismiss")); }

} // namespace

class TestSuggestedDocumentsStrip : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<SessionStore> m_session;
    std::unique_ptr<ActionStore> m_library;
    // What the generateDocument callback was called with, in click order.
    QList<DetectedIntent> m_generated;
    int m_downloads = 0;
    int m_actionLookups = 0; ///< how often the session asked whether an intent's action is enabled
    // Handed back by generateDocument. A test sets it to a started task to follow that task into
    // the session.
    Task m_generationTask;
    std::unique_ptr<QWidget> m_host; // the strip hides itself, which a window of its own could not
    // Owned by m_host, so it may be used only between makeStrip and cleanup.
    SuggestedDocumentsStrip* m_strip = nullptr;

    // Two referrals, three follow-ups, a literature review, and intents that must not show.
    const QList<DetectedIntent> m_intents{
        intent(QStringLiteral("followUp"), QStringLiteral("chase the TSH")),
        intent(QStringLiteral("referral"), QStringLiteral("refer to cardiology"), QStringLiteral("Cardiology")),
        intent(QStringLiteral("literatureReview"), QStringLiteral("look up the evidence"),
               QStringLiteral("Does it work?")),
        intent(QStringLiteral("followUp"), QStringLiteral("review in clinic")),
        intent(QStringLiteral("referral"), QStringLiteral("write to her specialist")),
        intent(QStringLiteral("other"), QStringLiteral("put that under history")),
        intent(QStringLiteral("referral"), QStringLiteral("referred last year"), QStringLiteral("Renal"),
               IntentStatus::alreadyDone),
        intent(QStringLiteral("followUp"), QStringLiteral("call her")),
    };

    // Kept out of init so that a test can put the session in some state first and check that a
    // newly built strip picks it up.
    void makeStrip(bool withEvidenceChip) {
        SuggestedDocumentsStrip::Actions actions;
        // The task is read when the chip is clicked, so a test may assign m_generationTask after
        // the strip exists.
        actions.generateDocument = [this](const DetectedIntent& chosen) {
            m_generated.append(chosen);
            return m_generationTask;
        };
        actions.downloadIntentModel = [this] {
            ++m_downloads;
            return Task();
        };
        // Appears word for word in the download offer's accessible name, which the model test
        // compares.
        actions.modelDownloadSize = QStringLiteral("~2.5 GB");
        // With this callback left empty, the literature review intent gets no chip at all; the
        // second row of the order test relies on it.
        if (withEvidenceChip)
            actions.evidenceChip = [](const DetectedIntent& chosen, QWidget* parent) {
                auto* chip = new QLabel(QStringLiteral("Evidence: ") + chosen.target.value_or(QString()), parent);
                chip->setObjectName(QStringLiteral("evidenceChip"));
                return chip;
            };
        m_host = std::make_unique<QWidget>();
        m_strip = new SuggestedDocumentsStrip(*m_session, *m_library, std::move(actions), m_host.get());
        // A child counts as visible only once its ancestors are shown. With the host on screen,
        // isVisible() on the strip tells whether the strip has hidden itself.
        m_host->show();
    }

    // Titles in the order of chips(). A chip with a generate button is named by that button,
    // otherwise the chip must itself be a QLabel and its own text counts.
    QStringList titles() const {
        QStringList out;
        for (QWidget* chip : m_strip->chips())
            out.append(generateButton(chip) ? generateButton(chip)->text() : qobject_cast<QLabel*>(chip)->text());
        return out;
    }

    // Matches the whole title, count included, so "Referral" does not find "Referral: Cardiology".
    // Evidence chips have no generate button and are never found here. Gives null when nothing
    // matches.
    QWidget* chipTitled(const QString& title) const {
        for (QWidget* chip : m_strip->chips())
            if (generateButton(chip) && generateButton(chip)->text() == title)
                return chip;
        return nullptr;
    }

private Q_SLOTS:
    void init() {
        // A new file name each time keeps settings saved by one test out of the next.
        m_settings =
            std::make_unique<Settings>(m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".conf"));
        m_session = std::make_unique<SessionStore>(*m_settings);
        m_library = std::make_unique<ActionStore>(*m_settings);
        // Joins session and library as the strip needs them: an intent's action counts as enabled
        // only if the library returns it. The counter lets a test see whether the chips were
        // recomputed.
        m_session->setActionLookup([this](const QString& id) {
            ++m_actionLookups;
            return m_library->enabledAction(id).has_value();
        });
        m_actionLookups = 0;
        m_generated.clear();
        m_downloads = 0;
        m_generationTask = Task();
        // Comes after the lookup is installed, so the intents are judged against the library's
        // actions from the start.
        m_session->setDetectedIntents(m_intents);
    }
    // Destroys the strip with its host before the next init replaces the session and library it
    // was built on.
    void cleanup() { m_host.reset(); }

    // Of the eight intents, 1 and 4 are referrals with a chip each, while 0, 3 and 7 are
    // follow-ups gathered into one chip with a count. Intent 2 is the literature review, shown
    // only with the evidence callback. Intent 5 is of kind "other" and 6 is already done, so
    // neither appears. The follow-up comes first in the list but its chip comes after the
    // referrals, which shows that the order is not that of detection.
    void chipsFollowTheLibraryOrder_data() {
        QTest::addColumn<bool>("withEvidenceChip");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("search chips at their action's place")
            << true
            << QStringList{QStringLiteral("Referral: Cardiology"), QStringLiteral("Referral"),
                           QStringLiteral("Follow-ups (3)"), QStringLiteral("Evidence: Does it work?")};
        QTest::newRow("no evidence search yet")
            << false
            << QStringList{QStringLiteral("Referral: Cardiology"), QStringLiteral("Referral"),
                           QStringLiteral("Follow-ups (3)")};
    }
    void chipsFollowTheLibraryOrder() {
        QFETCH(bool, withEvidenceChip);
        QFETCH(QStringList, titles);
        makeStrip(withEvidenceChip);
        QVERIFY(m_strip->isVisible());
        QVERIFY(m_strip->chipRow()->isVisible());
        QVERIFY(!m_strip->progressRow()->isVisible());
        // The fetched variable hides the method of the same name, hence this->.
        QCOMPARE(this->titles(), titles);
        // A chip for one intent quotes its evidence; the gathered chip below lists one bullet per
        // intent, in detection order.
        QCOMPARE(chipTitled(QStringLiteral("Referral: Cardiology"))->toolTip(),
                 QStringLiteral("\u201Crefer to cardiology\u201D"));
        QCOMPARE(chipTitled(QStringLiteral("Follow-ups (3)"))->toolTip(),
                 QStringLiteral("\u2022 chase the TSH\n\u2022 review in clinic\n\u2022 call her"));
    }

    void aDisabledActionShowsNoChip() {
        makeStrip(false);
        ActionDefinition referral = *m_library->enabledAction(QStringLiteral("referral"));
        referral.enabled = false;
        // The strip already exists here, so the library's change alone has to refresh it. Both
        // referral chips go, since they share the one action.
        m_library->update(referral);
        QCOMPARE(titles(), QStringList{QStringLiteral("Follow-ups (3)")});
    }

    void detectionReplacesTheChipsWithItsProgress() {
        makeStrip(false);
        // Copies of a task share their cancelled state: the strip cancels the one held by the
        // session, and this copy reports it.
        const Task detection = Task::start();
        m_session->setTask(SessionStore::Workflow::intent, detection);
        m_session->setIsDetectingIntents(true);
        QVERIFY(m_strip->progressRow()->isVisible());
        QVERIFY(!m_strip->chipRow()->isVisible());

        QTest::mouseClick(m_strip->stopButton(), Qt::LeftButton);
        QVERIFY(detection.isCancelled());
        QCOMPARE(m_session->debugEvents().last().message, QStringLiteral("Intent detection cancelled by user"));
        // Stopping a new detection leaves the intents found earlier in place.
        QCOMPARE(m_session->detectedIntents(), m_intents);
    }

    void stopWithoutADetectionOnlyLogs() {
        // Set before the strip is built and without a task for the intent workflow, so Stop has
        // nothing to cancel.
        m_session->setIsDetectingIntents(true);
        makeStrip(false);
        QTest::mouseClick(m_strip->stopButton(), Qt::LeftButton);
        QCOMPARE(m_session->debugEvents().size(), 1);
        QCOMPARE(m_session->debugEvents().last().message, QStringLiteral("Intent detection cancelled by user"));
        // Stop does not clear the flag itself, so it is still set after the click.
        QVERIFY(m_session->isDetectingIntents());
    }

    void nothingToShowHidesTheStrip() {
        // The intent of kind "other" and the referral already done: neither gives a chip, even
        // with the evidence callback present.
        m_session->setDetectedIntents({m_intents[5], m_intents[6]});
        makeStrip(true);
        QVERIFY(!m_strip->isVisible());
    }

    // With nothing to suggest, a note, and detection waiting for the on-device model: the offer to fetch it.
    void theModelIsOfferedOnlyWhenDetectionWaitsForIt() {
        m_session->setDetectedIntents({});
        m_session->setSelectedEnhanceProviderId(EnhanceProviderID::onDevice);
        // The plan is worked out again by hand after each change of provider in this test.
        refreshIntentPlan(*m_session);
        makeStrip(false);
        // There is no note yet, so the offer is held back and the strip has nothing to show.
        QVERIFY(!m_strip->isVisible());

        m_session->appendVersion({QUuid::createUuid(), QStringLiteral("Note"), QStringLiteral("Body"), std::nullopt,
                                  QDateTime::currentDateTimeUtc(), std::nullopt});
        QVERIFY(m_strip->downloadOffer()->isVisible());
        // As read out: the "&" is not taken for a shortcut mark.
        QCOMPARE(QAccessible::queryAccessibleInterface(m_strip->downloadOffer())->text(QAccessible::Name),
                 QStringLiteral("Find referrals & follow-ups (one-off ~2.5 GB on-device model)"));
        QTest::mouseClick(m_strip->downloadOffer(), Qt::LeftButton);
        QCOMPARE(m_downloads, 1);

        // Found intents take the place of the offer.
        m_session->setDetectedIntents(m_intents);
        QVERIFY(!m_strip->downloadOffer()->isVisible());
        QVERIFY(m_strip->chipRow()->isVisible());
        // The note is still there, but with this provider detection does not wait for the
        // on-device model, so the strip hides instead of offering the download.
        m_session->setDetectedIntents({});
        m_session->setSelectedEnhanceProviderId(EnhanceProviderID::bedrock);
        refreshIntentPlan(*m_session);
        QVERIFY(!m_strip->isVisible());
    }

    void dismissingHidesTheChipsIntents() {
        makeStrip(false);
        QTest::mouseClick(dismissButton(chipTitled(QStringLiteral("Follow-ups (3)"))), Qt::LeftButton);
        // Dismissing the gathered chip dismisses all three follow-ups behind it, not just the
        // first.
        QCOMPARE(m_session->dismissedIntentIds(), (QSet<QUuid>{m_intents[0].id, m_intents[3].id, m_intents[7].id}));
        QTest::mouseClick(dismissButton(chipTitled(QStringLiteral("Referral"))), Qt::LeftButton);
        QCOMPARE(titles(), QStringList{QStringLiteral("Referral: Cardiology")});
        // Dismissal is kept as a separate set of ids; the detected intents themselves stay
        // untouched.
        QCOMPARE(m_session->detectedIntents(), m_intents);
    }

    // Each recomputation of the chips asks which intents' actions are enabled; typing asks nothing.
    void typingDoesNotRecomputeTheChips() {
        makeStrip(false);
        const QList<QWidget*> chips = m_strip->chips();
        // Building the strip has already asked, so counting starts again from here.
        m_actionLookups = 0;
        for (int length = 1; length <= 5; ++length)
            m_session->setTranscript(QStringLiteral("Seen ").left(length), length);
        m_session->setCommandText(QStringLiteral("make it shorter"));
        QCOMPARE(m_actionLookups, 0);
        // Compares pointers: the very same chip widgets must still be there, not equal ones built
        // anew.
        QCOMPARE(m_strip->chips(), chips);

        // The counter-check: a change that does matter raises the count, so the zero above is not
        // just a lookup that is never used.
        m_session->setDismissedIntentIds({m_intents[1].id});
        QVERIFY(m_actionLookups > 0);
        QCOMPARE(titles(), (QStringList{QStringLiteral("Referral"), QStringLiteral("Follow-ups (3)")}));
    }

    void chipsStartTheirDocuments() {
        makeStrip(false);
        m_generationTask = Task::start();
        QTest::mouseClick(generateButton(chipTitled(QStringLiteral("Follow-ups (3)"))), Qt::LeftButton);
        // The gathered chip stands for three intents but starts one document, from the first of
        // them.
        QCOMPARE(m_generated, QList<DetectedIntent>{m_intents[0]});
        QTest::mouseClick(generateButton(chipTitled(QStringLiteral("Referral: Cardiology"))), Qt::LeftButton);
        QCOMPARE(m_generated.last(), m_intents[1]);
        // The strip files the returned task under the generation workflow, where it can be found
        // and cancelled later.
        QCOMPARE(m_session->task(SessionStore::Workflow::generation), m_generationTask);
    }

    // The letter being written shows a spinner and its chip stops it; the other chips keep working.
    void theGeneratingChipStopsItsLetter() {
        makeStrip(false);
        const Task writing = Task::start();
        m_session->setTask(SessionStore::Workflow::generation, writing);
        // This id decides which chip counts as being written; the task alone does not name one.
        m_session->setGeneratingIntentId(m_intents[1].id);
        QWidget* cardiology = chipTitled(QStringLiteral("Referral: Cardiology"));
        QVERIFY(cardiology->findChild<BusySpinner*>());
        QVERIFY(!chipTitled(QStringLiteral("Referral"))->findChild<BusySpinner*>());
        QVERIFY(generateButton(chipTitled(QStringLiteral("Referral")))->isEnabled());

        // The same button that starts a letter cancels it while it is being written, and
        // m_generated staying empty shows that no second one was started.
        QTest::mouseClick(generateButton(cardiology), Qt::LeftButton);
        QVERIFY(writing.isCancelled());
        QVERIFY(m_generated.isEmpty());
        QCOMPARE(m_session->debugEvents().last().message, QStringLiteral("Document generation cancelled by user"));

        // The session still names the cardiology intent as generating, yet this chip starts its
        // own document.
        QTest::mouseClick(generateButton(chipTitled(QStringLiteral("Referral"))), Qt::LeftButton);
        QCOMPARE(m_generated, QList<DetectedIntent>{m_intents[4]});
    }
};

// Supplies main() with a QApplication and runs each private slot as a test, with init and cleanup
// around it. The moc output is included below because the Q_OBJECT class is declared in this
// source file.
QTEST_MAIN(TestSuggestedDocumentsStrip)
#include "TestSuggestedDocumentsStrip.moc"
