// SPDX-License-Identifier: GPL-3.0-or-later
// The GUI thread's time over one whole Enhance in the full window: the application's own shell and main window,
// Bedrock played by a loopback server that streams a reply of 400 markdown lines, one line every few
// milliseconds, and answers the intent detection after it with no intents. Everything the GUI thread handles
// from the press of Enhance until the run and its follow-ups have ended is counted in processor time, with the
// painting among it shown apart, with the count of the events it handled and of the streamed texts the note
// showed. Needs the keyring: run it through scripts/with-test-services.
// Goal: under 50 ms of GUI work beyond painting.
#include "ThreadClock.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "enhance/ui/StreamingNoteView.h"
#include "session/SessionStore.h"
#include "store/KeychainStore.h"
#include "support/LoopbackServer.h"
#include "workspace/ui/ApplicationShell.h"
#include "workspace/ui/MainWindow.h"
#include "workspace/ui/NotePanel.h"
#include "workspace/ui/WorkbenchToolbar.h"
#include "workspace/ui/WorkspaceView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <QToolButton>

#include <clocale>
#include <cstdio>
#include <functional>
#include <httplib.h>

using namespace vantrel;

namespace {

constexpr int replyLines = 400;
constexpr auto pauseBetweenLines = std::chrono::milliseconds(5);

/// Times the events the GUI thread handles: all of them, and those that paint, each counted once however
/// deeply its handling nests other events.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (QThread::currentThread() != thread()) // the network's and the workers' own event loops
            return QApplication::notify(receiver, event);
        const bool outermost = m_depth == 0;
        const bool paints = !m_painting && (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint);
        // The clock is a system call: it is read only where a counted span starts and ends, once each, so that
        // its own cost (thousands of nested events) stays out of the figures.
        const bool timed = outermost || paints;
        const qint64 startedNs = timed ? bench::threadCpuNs() : 0;
        ++m_depth;
        if (paints)
            m_painting = true;
        const bool handled = QApplication::notify(receiver, event);
        const qint64 endedNs = timed ? bench::threadCpuNs() : 0;
        if (paints) {
            m_painting = false;
            m_paintNs += endedNs - startedNs;
        }
        --m_depth;
        if (outermost) {
            m_busyNs += endedNs - startedNs;
            ++m_events;
        }
        return handled;
    }

    void resetClocks() {
        m_busyNs = m_paintNs = 0;
        m_events = 0;
    }
    double busyMs() const { return double(m_busyNs) / 1e6; }
    double paintMs() const { return double(m_paintNs) / 1e6; }
    int events() const { return m_events; }

private:
    int m_depth = 0;
    bool m_painting = false;
    qint64 m_busyNs = 0;
    qint64 m_paintNs = 0;
    int m_events = 0;
};

/// A note as a model writes one: sections with a heading and bullet lines.
QString markdownReply(int lines) {
    QStringList text;
    for (int i = 0; i < lines; ++i)
        text.append(
            i % 20 == 0
                ? QStringLiteral("## Section %1").arg(i / 20 + 1)
                : QStringLiteral("- Finding %1: intermittent chest pain, worse on exertion, relieved by rest.").arg(i));
    return text.join(u'\n');
}

std::string streamEvent(const QString& content) {
    const QJsonObject event{
        {QStringLiteral("choices"),
         QJsonArray{QJsonObject{{QStringLiteral("delta"), QJsonObject{{QStringLiteral("content"), content}}}}}}};
    return "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact).toStdString() + "\n\n";
}

/// Bedrock on the loopback: the enhance streams `reply` line by line, the intent detection finds nothing.
/// Every other request (the speech model's download) is not found.
void playBedrock(test::LoopbackServer& server, const QString& reply) {
    server.server().Post("/v1/chat/completions", [&server, reply](const httplib::Request& request,
                                                                  httplib::Response& response) {
        if (request.body.find("extract the actions they plan to take") != std::string::npos) {
            response.set_content(streamEvent(QStringLiteral(R"({"intents": []})")) + "data: [DONE]\n\n",
                                 "text/event-stream");
            return;
        }
        response.set_chunked_content_provider("text/event-stream", [&server, reply](size_t, httplib::DataSink& sink) {
            const QStringList lines = reply.split(u'\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                const std::string event = streamEvent(i == 0 ? lines[i] : QStringLiteral("\n") + lines[i]);
                if (!sink.write(event.data(), event.size()) || !server.pause(pauseBetweenLines))
                    return false;
            }
            sink.write("data: [DONE]\n\n", 14);
            sink.done();
            return true;
        });
    });
}

/// Runs the event loop until `done` holds; false when it did not within `timeoutMs`.
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // Blocks until something happens (the window's half-second status tick at the latest), never spins.
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

/// Runs the event loop for `ms` milliseconds, so that what follows starts from a quiet GUI thread.
void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    waitFor([&timer, ms] { return timer.elapsed() >= ms; }, ms + 1000);
}

} // namespace

// Outside any namespace, as Q_INIT_RESOURCE needs.
static void initResources() { Q_INIT_RESOURCE(resources); }

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    for (const char* folder : {"config", "data", "cache"}) {
        const QString path = home.filePath(QString::fromLatin1(folder));
        QDir().mkpath(path);
        qputenv((QByteArray("XDG_") + QByteArray(folder).toUpper() + "_HOME").constData(), path.toUtf8());
    }
    TimedApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    QApplication::setOrganizationName(QStringLiteral("Vantrel"));
    initResources();

    const QString reply = markdownReply(replyLines);
    test::LoopbackServer bedrock;
    playBedrock(bedrock, reply);
    if (!bedrock.start()) {
        std::printf("FAILED: no loopback port\n");
        return 1;
    }
    Settings& settings = Settings::shared();
    settings.setValue(SettingsKeys::bedrockEndpointOverride, bedrock.origin() + QLatin1Char('/'));
    settings.setValue(SettingsKeys::speechModelHubEndpoint, bedrock.origin());
    const KeychainStore keychain;
    if (!keychain.set(QStringLiteral("bedrock-api-key"), QStringLiteral("bench-key"))) {
        std::printf("FAILED: the keyring took no key (run through scripts/with-test-services)\n");
        return 1;
    }

    int result = 0;
    {
        ApplicationShell shell(settings);
        shell.start();
        SessionStore& session = shell.session();
        MainWindow* window = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            window = window ? window : qobject_cast<MainWindow*>(widget);
        const bool ready =
            window && waitFor([&] { return session.modelPrepState().kind != ModelPrepState::Kind::preparing; }, 30000);
        if (!ready) {
            std::printf("FAILED: the window never settled\n");
            result = 1;
        } else {
            window->resize(1200, 900);
            session.setTranscriptText(
                QStringLiteral("Patient reports intermittent chest pain on exertion, relieved by rest. "
                               "No shortness of breath. Plan: ECG and review in two weeks."));
            settle(500);
            QToolButton* enhance = window->workspace()->toolbar()->button(WorkbenchToolbar::Action::enhance);
            // Each text the streaming view shows changes its document once.
            int streamedTexts = 0;
            QObject::connect(window->workspace()->notePanel()->streamingNoteView()->textView()->document(),
                             &QTextDocument::contentsChanged, &app, [&streamedTexts] { ++streamedTexts; });
            app.resetClocks();
            QElapsedTimer wall;
            wall.start();
            enhance->click();
            const bool finished =
                waitFor([&] { return !session.isEnhancing() && !session.isDetectingIntents(); }, 60000);
            settle(200);
            const double wallMs = double(wall.nsecsElapsed()) / 1e6;
            if (!finished || session.versions().isEmpty() || session.versions().last().body != reply) {
                std::printf("FAILED: the enhance did not file the reply (%s)\n",
                            qPrintable(session.enhancementStatus()));
                result = 1;
            } else {
                std::printf(
                    "Enhance in the full window, reply of %d lines (%lld characters), %.0f ms from press to quiet\n",
                    replyLines, static_cast<long long>(reply.size()), wallMs);
                std::printf("  GUI thread busy: %7.1f ms\n", app.busyMs());
                std::printf("  painting:        %7.1f ms\n", app.paintMs());
                std::printf("  beyond painting: %7.1f ms (goal < 50 ms)\n", app.busyMs() - app.paintMs());
                std::printf("  events handled:  %5d, streamed texts shown: %d\n", app.events(), streamedTexts);
            }
        }
    }
    keychain.remove(QStringLiteral("bedrock-api-key"));
    return result;
}
