// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ParakeetModel.h"
#include "support/ParakeetFixtureModel.h"
#include "support/TestEnvironment.h"
#include "workspace/ControllerHarness.h"
#include "workspace/ParakeetProviderLoader.h"

#include <QDir>
#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

/// The speech provider as the application prepares it: ParakeetProvider over a model loader.
class TestParakeetProviderLoader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A row names how the loading ends and what must then be seen: the model status, the last
    // debug line and the progress texts in order. An empty log line marks the row that succeeds.
    void preparation_data() {
        QTest::addColumn<QString>("outcome"); // "model", "failure" or "cancelled"
        QTest::addColumn<QString>("modelStatus");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<QStringList>("progress");

        QTest::newRow("the model loads") << QStringLiteral("model") << QStringLiteral("Loaded") << QString()
                                         << QStringList{"Preparing speech model…", "Loading speech model into memory…"};
        QTest::newRow("the model cannot be found")
            << QStringLiteral("failure") << QStringLiteral("Load failed")
            << QStringLiteral("Parakeet provider failed: modelLoadFailed: The speech model could not be downloaded.")
            << QStringList{"Preparing speech model…", "Loading speech model into memory…"};
        // Just one progress text is expected, because the stopped download returns before it
        // reports that the model goes into memory.
        QTest::newRow("the download is stopped")
            << QStringLiteral("cancelled") << QStringLiteral("Download stopped")
            << QStringLiteral("Parakeet provider failed: ") + Error::cancelled().message
            << QStringList{"Preparing speech model…"};
    }

    // Swaps the loading step for a function that ends as the row says, then lets the controller
    // prepare its provider through the real parakeetProviderLoader. When the model loads, a small
    // fixture file is read from disk.
    void preparation() {
        QFETCH(QString, outcome);
        QFETCH(QString, modelStatus);
        QFETCH(QString, logLine);
        QFETCH(QStringList, progress);

        const QString modelPath = QDir(isolatedRoot()).filePath(QStringLiteral("tiny-parakeet.bin"));
        QVERIFY(ParakeetFixtureModel::write(modelPath, ParakeetFixtureModel::tiny()));
        ControllerHarness h;
        QStringList labels;
        // Collects texts only while the state is preparing, so the final ready or failed state
        // adds nothing to the list.
        connect(&h.session, &SessionStore::fieldChanged, this, [&](SessionStore::Field field) {
            if (field == SessionStore::Field::modelPrepState &&
                h.session.modelPrepState().kind == ModelPrepState::Kind::preparing)
                labels.append(h.session.modelPrepState().text);
        });
        DictationController::Services services = h.services();
        // The loader has to be in the services before the controller is built from them.
        services.loadProvider = parakeetProviderLoader(
            [&](ParakeetProvider::ModelProgress report, QObject* context, const CancelToken& token,
                ParakeetProvider::ModelDone done) {
                if (outcome == QStringLiteral("cancelled")) {
                    // The banner's Stop while the download runs.
                    token.onCancel(context, [done] { done(Error::cancelled()); });
                    // The stop comes after the handler is registered, and it is that handler that
                    // reports the cancellation through done.
                    h.session.cancelTask(SessionStore::Workflow::modelPrep);
                    return;
                }
                report(std::nullopt, QStringLiteral("Loading speech model into memory…"));
                // Posted, so that done is called after this function has returned. It is copied
                // because the parameter is gone by then, while outcome and modelPath belong to the
                // test and can be captured by reference.
                postTo(context, [&, done] {
                    if (outcome == QStringLiteral("model"))
                        done(ParakeetModel::load(modelPath));
                    else
                        done(Error::failure(QStringLiteral("The speech model could not be downloaded.")));
                });
            },
            h.settings);
        h.controller = std::make_unique<DictationController>(h.session, services);
        QVERIFY(h.run(&DictationController::prepareProvider));

        // A provider may exist only after a successful load; a failed or stopped one must leave
        // the controller without.
        QCOMPARE(h.controller->hasProvider(), outcome == QStringLiteral("model"));
        QCOMPARE(h.session.parakeetModelStatus(), modelStatus);
        QCOMPARE(labels, progress);
        if (logLine.isEmpty()) {
            QCOMPARE(h.session.modelPrepState(), ModelPrepState::ready());
            // The provider it made records.
            QVERIFY(h.run(&DictationController::startCommandMic));
            QVERIFY(h.session.isCommandRecording());
            QVERIFY(h.run(&DictationController::stopCommandMic));
        } else {
            QCOMPARE(h.session.debugEvents().last().message, logLine);
        }
    }
};

QTEST_GUILESS_MAIN(TestParakeetProviderLoader)
#include "TestParakeetProviderLoader.moc"
