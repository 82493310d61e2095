// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "evidence/ContextCart.h"
#include "evidence/ResearchAddress.h"
#include "evidence/ui/EvidencePanel.h"
#include "evidence/ui/PaperRow.h"
#include "records/HistorySnapshotTarget.h"
#include "session/SessionStore.h"
#include "support/DeliveredEvents.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vantrel;

namespace {

EvidencePaper paper(qint64 index, const QString& title, const QString& url = QStringLiteral("https://e.org/p")) {
    EvidencePaper result;
    result.index = index;
    result.title = title;
    result.url = url;
    result.authors = QStringLiteral("Author ") + QString::number(index);
    result.journal = QStringLiteral("J");
    result.year = 2020;
    return result;
}

EvidenceSearchResult found(QList<EvidencePaper> papers, const QString& query = QStringLiteral("statins over 80?")) {
    return {query, QStringLiteral("Here is what I found."), std::move(papers), QStringLiteral("raw answer")};
}

struct SavedHistory : HistorySnapshotTarget {
    QList<DictationHistoryItem> saved;
    DictationHistoryItem upsert(const DictationHistoryItem& item) override {
        saved.append(item);
        return item;
    }
};

/// Where the panel sends a paper's page: the desktop's handler for web addresses, caught here.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url); }
};

} // namespace

Q_DECLARE_METATYPE(vantrel::EvidencePaper)

class TestEvidencePanel : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<SessionStore> m_session;
    int m_cartLimit = SessionStore::defaultCartCharacterLimit;
    std::unique_ptr<ContextCart> m_cart;
    SavedHistory m_history;
    QStringList m_searched;
    DetectedIntent m_intent;

    std::unique_ptr<EvidencePanel> makePanel() {
        auto panel = std::make_unique<EvidencePanel>(
            m_intent, *m_cart, [this](const QString& question) { m_searched.append(question); },
            QStringLiteral("research.example"));
        panel->show();
        return panel;
    }

    void setState(const EvidenceSearchState& state) { m_session->setEvidenceSearch(m_intent.id, state); }

    static void tick(EvidencePanel& panel, int position) {
        qobject_cast<PaperRow*>(panel.paperRows().at(position))->tickBox()->setChecked(true);
    }

    void selectVersion(const QString& body) {
        TranscriptVersion version{QUuid::createUuid(), QStringLiteral("Enhanced"),      body,
                                  std::nullopt,        QDateTime::currentDateTimeUtc(), std::nullopt};
        m_session->setTranscriptText(QStringLiteral("Dictated"));
        m_session->appendVersion(version);
        m_session->setSelectedVersionId(version.id);
    }

private Q_SLOTS:
    void init() {
        m_settings = std::make_unique<Settings>(m_dir.filePath(QStringLiteral("settings.ini")));
        m_session = std::make_unique<SessionStore>(*m_settings);
        m_cartLimit = SessionStore::defaultCartCharacterLimit;
        m_cart = std::make_unique<ContextCart>(*m_session, Clock::system(), [this] { return m_cartLimit; });
        m_history.saved.clear();
        m_session->setHistoryTarget(&m_history);
        m_searched.clear();
        m_intent = {QUuid::createUuid(), QStringLiteral("literature-review"), IntentStatus::willDo,
                    QStringLiteral("look up the evidence"), QStringLiteral("statins in the elderly")};
    }

    void questionStartsFromTheTargetOrTheResult() {
        m_intent.target.reset();
        {
            const auto panel = makePanel();
            QCOMPARE(panel->questionField()->toPlainText(), QString());
            QVERIFY(!panel->searchButton()->isEnabled());
            panel->questionField()->setPlainText(QStringLiteral("  \n "));
            QVERIFY(!panel->searchButton()->isEnabled());
            QCOMPARE(panel->stateText(), QStringLiteral("Search to fetch evidence for this question."));
        }
        setState(EvidenceSearchState::results(found({paper(1, QStringLiteral("A"))})));
        const auto panel = makePanel();
        QCOMPARE(panel->questionField()->toPlainText(), QStringLiteral("statins over 80?"));
        panel->questionField()->setPlainText(QStringLiteral("edited"));
        panel->hide();
        panel->show();
        QCOMPARE(panel->questionField()->toPlainText(), QStringLiteral("statins over 80?"));
    }

    void searchHandsOverTheTrimmedQuestionAndClearsTheViewState() {
        setState(EvidenceSearchState::results(found({paper(1, QStringLiteral("A")), paper(2, QStringLiteral("B"))})));
        const auto panel = makePanel();
        tick(*panel, 0);
        panel->addToCartButton()->click();
        QVERIFY(panel->feedback());
        panel->questionField()->setPlainText(QStringLiteral("\n  statins, over 80?  \n"));

        panel->searchButton()->click();

        QCOMPARE(m_searched, QStringList{QStringLiteral("statins, over 80?")});
        QCOMPARE(panel->questionField()->toPlainText(), QStringLiteral("\n  statins, over 80?  \n"));
        QVERIFY(!panel->feedback());
        QCOMPARE(panel->selectedCountLabel()->text(), QStringLiteral("0 selected"));
        QVERIFY(!qobject_cast<PaperRow*>(panel->paperRows().at(0))->tickBox()->isChecked());
    }

    void eachStateShowsItsView() {
        const auto panel = makePanel();
        setState(EvidenceSearchState::searching());
        QCOMPARE(panel->stateText(), QStringLiteral("Searching Consensus…"));
        QVERIFY(!panel->searchButton()->isEnabled());
        QVERIFY(!panel->showsActions());

        setState(EvidenceSearchState::failed(QStringLiteral("Consensus search limit reached <b>now</b>.")));
        QCOMPARE(panel->stateText(), QStringLiteral("Consensus search limit reached <b>now</b>."));
        QVERIFY(panel->searchButton()->isEnabled());
        QVERIFY(!panel->showsActions());
        QVERIFY(!panel->findChild<QPushButton*>(QStringLiteral("openSettingsTab")));

        // A failure that sends the clinician to Settings offers the way there.
        QStringList requested;
        connect(panel.get(), &EvidencePanel::settingsTabRequested, this,
                [&](const QString& tab) { requested.append(tab); });
        setState(EvidenceSearchState::failed(QStringLiteral("Connect your account in Settings \u25B8 Integrations.")));
        auto* open = panel->findChild<QPushButton*>(QStringLiteral("openSettingsTab"));
        QVERIFY(open);
        QCOMPARE(open->text(), QStringLiteral("Open Settings \u25B8 Integrations"));
        open->click();
        QCOMPARE(requested, QStringList{QStringLiteral("Integrations")});

        setState(EvidenceSearchState::results(
            {QStringLiteral("q"), std::nullopt, {}, QStringLiteral("No papers, <i>sorry</i>.")}));
        QCOMPARE(panel->stateText(), QStringLiteral("No papers, <i>sorry</i>."));
        QVERIFY(!panel->showsActions());
        QVERIFY(!panel->headerLabel());

        setState(EvidenceSearchState::results(found({paper(1, QStringLiteral("<b>Bold</b> claims"))})));
        QVERIFY(panel->showsActions());
        QCOMPARE(panel->headerLabel()->text(), QStringLiteral("Here is what I found."));
        const auto* row = qobject_cast<PaperRow*>(panel->paperRows().at(0));
        QCOMPARE(row->titleLabel()->text(), QStringLiteral("<b>Bold</b> claims"));
        for (const QLabel* label : panel->findChildren<QLabel*>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    // A notice of several lines shows whole at the panel's width, the panel as tall as it needs: whether the
    // panel opens on it or it replaces the one-line hint in the shown panel.
    void aLongNoticeIsShownWhole_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("shownBefore");
        const QString twoSentences = QStringLiteral(
            "The research service did not answer within the time allowed for a search. Check the network "
            "connection, or the service's status page, and search again in a minute.");
        QTest::newRow("addresses missing, opened on it") << ResearchAddress::notSetUp() << false;
        QTest::newRow("addresses missing, in the shown panel") << ResearchAddress::notSetUp() << true;
        QTest::newRow("two sentences, opened on it") << twoSentences << false;
        QTest::newRow("two sentences, in the shown panel") << twoSentences << true;
    }
    void aLongNoticeIsShownWhole() {
        QFETCH(QString, message);
        QFETCH(bool, shownBefore);
        if (!shownBefore)
            setState(EvidenceSearchState::failed(message));
        const auto panel = makePanel();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        if (shownBefore)
            setState(EvidenceSearchState::failed(message));
        QVERIFY(test::processEventsUntilQuiet()); // the new state's widgets show, then the layouts settle

        QLabel* line = nullptr;
        for (QLabel* label : panel->findChildren<QLabel*>())
            if (label->text() == message)
                line = label;
        QVERIFY(line && line->isVisible());
        const int needed = line->heightForWidth(line->width());
        QVERIFY2(needed > 2 * line->fontMetrics().lineSpacing(), "the notice should need three lines or more here");
        QVERIFY2(line->height() >= needed,
                 qPrintable(QStringLiteral("%1 px shown of %2").arg(line->height()).arg(needed)));
        const QRect onPanel(line->mapTo(panel.get(), QPoint(0, 0)), line->size());
        QVERIFY2(
            panel->rect().contains(onPanel),
            qPrintable(
                QStringLiteral("the notice ends at %1 in a panel of %2").arg(onPanel.bottom()).arg(panel->height())));
    }

    void papersAreToldApartByTheirPlace() {
        // The service numbered them 1, 3, 3: ticking the last must not tick its namesake.
        setState(EvidenceSearchState::results(
            found({paper(1, QStringLiteral("A")), paper(3, QStringLiteral("B")), paper(3, QStringLiteral("C"))})));
        const auto panel = makePanel();
        selectVersion(QStringLiteral("Note"));
        tick(*panel, 2);
        QCOMPARE(panel->selectedCountLabel()->text(), QStringLiteral("1 selected"));
        panel->insertReferencesButton()->click();
        const QString body = m_session->versions().first().body;
        QVERIFY(body.contains(QStringLiteral("1. Author 3. C. J. 2020. https://e.org/p")));
        QVERIFY(!body.contains(QStringLiteral(". B. ")));
    }

    // Ticks outlive a new list from elsewhere (a restore, another search's answer): only those still in it count.
    void theCountFollowsTheListTheTicksPointInto() {
        setState(EvidenceSearchState::results(
            found({paper(1, QStringLiteral("A")), paper(2, QStringLiteral("B")), paper(3, QStringLiteral("C"))})));
        const auto panel = makePanel();
        tick(*panel, 0);
        tick(*panel, 2);
        QCOMPARE(panel->selectedCountLabel()->text(), QStringLiteral("2 selected"));

        setState(EvidenceSearchState::results(found({paper(1, QStringLiteral("A")), paper(2, QStringLiteral("B"))})));
        QCOMPARE(panel->selectedCountLabel()->text(), QStringLiteral("1 selected"));
        panel->addToCartButton()->click();
        QCOMPARE(panel->feedback(),
                 std::optional<QString>(QStringLiteral("1 citation(s) staged in the context cart.")));

        setState(EvidenceSearchState::searching());
        QCOMPARE(panel->selectedCountLabel()->text(), QStringLiteral("0 selected"));
        QVERIFY(!panel->addToCartButton()->isEnabled());
    }

    void addToCartReportsTheOutcome_data() {
        QTest::addColumn<int>("pastedBefore");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("feedback");
        QTest::addColumn<int>("snippetsAfter");
        QTest::newRow("added") << 0 << 16000 << "2 citation(s) staged in the context cart." << 1;
        QTest::newRow("clipped") << 0 << 40 << "Added, but clipped to 40 chars to fit the cart." << 1;
        QTest::newRow("at the character limit")
            << 1 << 5 << "Cart is at its character limit — remove something first." << 1;
        QTest::newRow("cart full") << 5 << 16000 << "Cart is full (5 items) — remove something first." << 5;
    }

    void addToCartReportsTheOutcome() {
        QFETCH(int, pastedBefore);
        QFETCH(int, limit);
        QFETCH(QString, feedback);
        QFETCH(int, snippetsAfter);
        for (int i = 0; i < pastedBefore; ++i)
            QCOMPARE(m_cart->addSnippet(QStringLiteral("Note %1").arg(i)).kind,
                     ContextCart::SnippetAddResult::Kind::added);
        m_cartLimit = limit;
        setState(EvidenceSearchState::results(found({paper(1, QStringLiteral("A")), paper(2, QStringLiteral("B"))})));
        const auto panel = makePanel();
        QVERIFY(!panel->addToCartButton()->isEnabled());
        tick(*panel, 0);
        tick(*panel, 1);
        panel->questionField()->setPlainText(QStringLiteral(" edited question "));

        panel->addToCartButton()->click();

        QCOMPARE(panel->feedback(), std::optional<QString>(feedback));
        QCOMPARE(m_session->contextCart().size(), snippetsAfter);
        if (pastedBefore == 0)
            QCOMPARE(m_session->contextCart().last().title, QStringLiteral("Evidence:  edited question "));
        QVERIFY(panel->addToCartButton()->isEnabled()); // the ticks stay for another add
    }

    void insertReferencesAppendsToTheSelectedVersion_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("separator");
        QTest::newRow("body without a final line break") << "Plan: statin."
                                                         << "\n\n";
        QTest::newRow("body with one") << "Plan: statin.\n"
                                       << "\n";
        QTest::newRow("empty body") << ""
                                    << "\n\n";
    }

    void insertReferencesAppendsToTheSelectedVersion() {
        QFETCH(QString, body);
        QFETCH(QString, separator);
        QList<EvidencePaper> papers;
        for (int i = 1; i <= 5; ++i)
            papers.append(paper(i, QStringLiteral("Title %1").arg(i)));
        setState(EvidenceSearchState::results(found(papers)));
        const auto panel = makePanel();
        tick(*panel, 3);
        QVERIFY(!panel->insertReferencesButton()->isEnabled()); // no version selected yet
        selectVersion(body);
        QVERIFY(panel->insertReferencesButton()->isEnabled());
        tick(*panel, 1);

        panel->insertReferencesButton()->click();

        QCOMPARE(m_session->versions().size(), 1);
        QCOMPARE(m_session->versions().first().body, body + separator + QStringLiteral("References\n1. ") +
                                                         papers.at(1).citation() + QStringLiteral("\n2. ") +
                                                         papers.at(3).citation());
        QCOMPARE(m_session->versions().first().title, QStringLiteral("Enhanced"));
        QCOMPARE(panel->feedback(), std::optional<QString>(QStringLiteral("References inserted into \"Enhanced\".")));
        QCOMPARE(m_history.saved.size(), 1);
        QCOMPARE(m_history.saved.first().versions.first().body, m_session->versions().first().body);
    }

    void onlyWebPagesAreOpened() {
        OpenedUrls opened;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &opened, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
        setState(EvidenceSearchState::results(
            found({paper(1, QStringLiteral("Web"), QStringLiteral("https://e.org/1")),
                   paper(2, QStringLiteral("File"), QStringLiteral("file:///etc/passwd"))})));
        const auto panel = makePanel();
        const auto* web = qobject_cast<PaperRow*>(panel->paperRows().at(0));
        const auto* file = qobject_cast<PaperRow*>(panel->paperRows().at(1));
        QVERIFY(!file->openButton());
        web->openButton()->click();
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(opened.urls, QList<QUrl>{QUrl(QStringLiteral("https://e.org/1"))});
    }

    void abstractOpensAndCloses() {
        EvidencePaper withAbstract = paper(1, QStringLiteral("A"));
        withAbstract.abstract = QStringLiteral("Line one.\n\nLine two.");
        setState(EvidenceSearchState::results(found({withAbstract, paper(2, QStringLiteral("B"))})));
        const auto panel = makePanel();
        auto* row = qobject_cast<PaperRow*>(panel->paperRows().at(0));
        QVERIFY(!qobject_cast<PaperRow*>(panel->paperRows().at(1))->abstractToggle());
        QVERIFY(!row->abstractLabel()->isVisible());
        row->abstractToggle()->click();
        QVERIFY(row->abstractLabel()->isVisible());
        QCOMPARE(row->abstractToggle()->text(), QStringLiteral("Hide abstract"));
        row->abstractToggle()->click();
        QVERIFY(!row->abstractLabel()->isVisible());
    }

    void metaLine_data() {
        QTest::addColumn<EvidencePaper>("paper");
        QTest::addColumn<QString>("line");
        EvidencePaper bare;
        QTest::newRow("nothing") << bare << "";
        EvidencePaper full = bare;
        full.authors = QStringLiteral("A, B");
        full.journal = QStringLiteral("J");
        full.year = 2021;
        full.citationCount = 1;
        QTest::newRow("everything, one citation in the plural") << full << "A, B · J · 2021 · 1 citations";
        EvidencePaper some = bare;
        some.year = 2019;
        some.citationCount = 12;
        QTest::newRow("year and count") << some << "2019 · 12 citations";
    }

    void metaLine() {
        QFETCH(EvidencePaper, paper);
        QFETCH(QString, line);
        QCOMPARE(PaperRow::metaLine(paper), line);
    }
};

QTEST_MAIN(TestEvidencePanel)
#include "TestEvidencePanel.moc"
