// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/HistorySection.h"

#include "core/Log.h"
#include "core/Settings.h"
#include "session/SessionStore.h"
#include "store/DictationHistoryStore.h"
#include "support/HistoryKeyFixture.h"
#include "workspace/ui/WorkspaceView.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace vantrel;

class TestHistorySection : public QObject {
    Q_OBJECT

    std::unique_ptr<test::HistoryKeyFixture> m_key;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<DictationHistoryStore> m_history;
    std::unique_ptr<SessionStore> m_session;

    QString lastMessage() const { return m_session->debugEvents().last().message; }

private Q_SLOTS:
    void initTestCase() { log::setPrintSinkForTesting([](const QString&) {}); }

    void init() {
        m_key = std::make_unique<test::HistoryKeyFixture>();
        m_settings = std::make_unique<Settings>(m_key->path(QStringLiteral("settings.conf")));
        m_history = std::make_unique<DictationHistoryStore>(m_key->crypto(), *m_settings);
        m_history->load();
        m_session = std::make_unique<SessionStore>(*m_settings);
        m_session->setHistoryTarget(m_history.get());
    }
    void cleanup() {
        m_session.reset();
        m_history.reset();
        m_settings.reset();
        m_key.reset();
    }

    void restoreAndDeleteARow() {
        bool confirmAnswer = false;
        WorkspaceView::Commands commands;
        commands.confirm = [&](const QString&) { return confirmAnswer; };
        WorkspaceView view(*m_session, *m_settings, commands, m_history.get());
        view.show();
        HistorySection* section = view.historySection();
        QCOMPARE(section->headerHint()->text(),
                 QStringLiteral("Save the current dictation from the Workbench using the floppy icon."));
        QVERIFY(section->emptyState()->isVisibleTo(section));
        QCOMPARE(view.sectionButton(1)->text(), QStringLiteral("History"));

        m_session->setTranscriptText(QStringLiteral("Saved consultation text"));
        QVERIFY(m_session->persistToHistory());
        const QUuid id = m_history->items().first().id;
        QCOMPARE(section->headerHint()->text(), QStringLiteral("1 saved"));
        QCOMPARE(section->rowCount(), 1);
        QVERIFY(!section->emptyState()->isVisibleTo(section));
        QCOMPARE(view.sectionButton(1)->text(), QStringLiteral("History  (1)"));

        m_session->resetSession();
        view.sectionButton(1)->click();
        QCOMPARE(view.selectedSection(), 1);
        section->restore(id);
        QCOMPARE(view.selectedSection(), 0);
        QCOMPARE(m_session->transcriptText(), QStringLiteral("Saved consultation text"));

        section->remove(id); // declined: the record stays
        QCOMPARE(m_history->items().size(), 1);
        confirmAnswer = true;
        section->remove(id);
        QVERIFY(m_history->items().isEmpty());
        QCOMPARE(m_session->transcriptText(), QStringLiteral("Saved consultation text"));
        QTRY_COMPARE(section->rowCount(), 0);
        QVERIFY(section->emptyState()->isVisibleTo(section));
    }

    void aFailedSaveIsLoggedAndShownAsWhatItIs() {
        WorkspaceView view(*m_session, *m_settings, {}, m_history.get());
        HistorySection* section = view.historySection();
        m_session->setTranscriptText(QStringLiteral("First consultation"));
        view.saveToHistory();
        QCOMPARE(lastMessage(), QStringLiteral("Saved to history: First consultation"));

        const std::optional<QString> key = m_key->keychain().get(m_key->account());
        m_key->keychain().remove(m_key->account());
        m_session->setTranscriptText(QStringLiteral("Second consultation"));
        view.saveToHistory();
        QVERIFY2(lastMessage().startsWith(QStringLiteral("Save to history failed: ")), qPrintable(lastMessage()));
        QVERIFY(!section->failureBanner()->isHidden());
        QCOMPARE(section->bannerTitle()->text(), QStringLiteral("Your latest changes could not be saved"));

        m_key->keychain().set(m_key->account(), *key);
        view.saveToHistory();
        QCOMPARE(lastMessage(), QStringLiteral("Saved to history: Second consultation"));
        QVERIFY(section->failureBanner()->isHidden());
    }

    void aRefusedRestoreSaysWhyOnTheHistoryPage() {
        WorkspaceView view(*m_session, *m_settings, {}, m_history.get());
        HistorySection* section = view.historySection();
        m_session->setTranscriptText(QStringLiteral("Saved consultation text"));
        QVERIFY(m_session->persistToHistory());
        const QUuid id = m_history->items().first().id;
        m_session->setTranscriptText(QStringLiteral("The next patient, still being attributed"));
        const Task attribution = Task::start();
        m_session->setTask(SessionStore::Workflow::diarization, attribution);
        view.sectionButton(1)->click();

        section->restore(id);
        QCOMPARE(view.selectedSection(), 1);
        QCOMPARE(section->headerHint()->text(),
                 QStringLiteral("Wait until the last recording is saved before opening a saved session"));
        QCOMPARE(m_session->transcriptText(), QStringLiteral("The next patient, still being attributed"));

        attribution.finish();
        section->restore(id);
        QCOMPARE(view.selectedSection(), 0);
        QCOMPARE(m_session->transcriptText(), QStringLiteral("Saved consultation text"));
    }
};

QTEST_MAIN(TestHistorySection)
#include "TestHistorySection.moc"
