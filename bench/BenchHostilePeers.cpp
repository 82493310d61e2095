// SPDX-License-Identifier: GPL-3.0-or-later
// What a hostile server costs the application: time to fail and peak resident memory (above the start of the
// row) for gigabyte answers to both chat endpoints, to the research search and to a model download, for
// answers that never end, and for a 401 whose body never ends. Each row gives up after 30 s. The chat and search
// deadlines are 10 s here (the real ones are minutes). "GUI cpu" is the processor time of the thread that waits
// for the answer (where the clients and the reader run), which a wait that spins would make equal to the time.

#include "ProcessMemory.h"
#include "ThreadClock.h"
#include "core/BoundedNetwork.h"
#include "core/Settings.h"
#include "enhance/ChatClient.h"
#include "evidence/ResearchSearchClient.h"
#include "ondevice/FileDownload.h"
#include "support/LoopbackServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <httplib.h>
#include <optional>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {

constexpr qint64 giveUpMs = 30'000;
constexpr size_t twoGiB = size_t(2) << 30;

/// An answer: `head`, then `fill` repeated in writes of about 1 MiB as fast as they are taken (or one `fill`
/// every `pause`), then `tail`; `declared` bytes in all, or chunked and without end when 0.
struct Body {
    int status = 200;
    std::string type{};
    std::string head{};
    std::string fill{};
    std::string tail{};
    size_t declared = 0;
    std::chrono::milliseconds pause{0};

    void respond(test::LoopbackServer* host, httplib::Response& response) const {
        response.status = status;
        std::string block = fill;
        while (pause == 0ms && block.size() < (1 << 20))
            block += fill;
        const auto provide = [host, body = *this, block](size_t offset, httplib::DataSink& sink) {
            if (offset == 0 && !body.head.empty())
                return sink.write(body.head.data(), body.head.size());
            if (!host->pause(body.pause))
                return false;
            if (body.declared == 0)
                return sink.write(block.data(), block.size());
            const size_t left = body.declared - offset;
            if (left <= body.tail.size())
                return sink.write(body.tail.data() + body.tail.size() - left, left);
            return sink.write(block.data(), std::min(block.size(), left - body.tail.size()));
        };
        if (declared > 0)
            response.set_content_provider(declared, type, [provide](size_t offset, size_t, httplib::DataSink& sink) {
                return provide(offset, sink);
            });
        else
            response.set_chunked_content_provider(type, provide);
    }
};

/// Answers POST and GET `path` with `body`.
void serve(test::LoopbackServer& server, const std::string& path, const Body& body) {
    test::LoopbackServer* host = &server;
    const auto handler = [host, body](const httplib::Request&, httplib::Response& response) {
        body.respond(host, response);
    };
    server.server().Post(path, handler);
    server.server().Get(path, handler);
}

/// Plays the research service: a plain initialize and notification, then `answer` to the search.
void serveResearch(test::LoopbackServer& server, const Body& answer) {
    test::LoopbackServer* host = &server;
    server.server().Post("/base/mcp", [host, answer](const httplib::Request& request, httplib::Response& response) {
        if (request.body.find("\"initialize\"") != std::string::npos)
            return response.set_content(R"({"jsonrpc": "2.0", "id": 1, "result": {}})", "application/json");
        if (request.body.find("notifications/initialized") != std::string::npos) {
            response.status = 202;
            return;
        }
        answer.respond(host, response);
    });
}

struct Figures {
    qint64 ms = 0;
    qint64 cpuMs = 0;
    qint64 peakBytes = 0;
    QString outcome;
};

template <class Start>
Figures measure(Start start) {
    std::optional<QString> outcome;
    bench::residentBytes();
    bench::resetPeakResident();
    const qint64 baseline = bench::processStatusBytes("VmRSS");
    CancelToken token;
    QElapsedTimer clock;
    clock.start();
    const qint64 cpuStart = bench::threadCpuNs();
    // Sleeps until an event comes: the give-up time is one of them, so the wait costs no processor time itself.
    bool gaveUp = false;
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &giveUp, [&gaveUp] { gaveUp = true; });
    giveUp.start(giveUpMs);
    start(token, [&outcome](const QString& text) { outcome = text; });
    while (!outcome && !gaveUp)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Figures figures{clock.elapsed(), (bench::threadCpuNs() - cpuStart) / 1'000'000,
                    bench::peakResidentBytes() - baseline, outcome.value_or(QString())};
    if (!outcome) {
        figures.outcome = QStringLiteral("still running after 30 s");
        token.cancel();
        while (!outcome)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return figures;
}

void print(const char* client, const char* row, const Figures& figures) {
    std::printf("%-10s %-34s %8lld ms %8lld ms %9.1f MiB  %s\n", client, row, static_cast<long long>(figures.ms),
                static_cast<long long>(figures.cpuMs), bench::mib(figures.peakBytes), qPrintable(figures.outcome));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.conf")));
    const std::string piece = "data: {\"choices\": [{\"delta\": {\"content\": \"" + std::string(64, 'p') + "\"}}]}\n\n";
    const std::string wholeHead = "{\"choices\": [{\"message\": {\"content\": \"";
    const std::string wholeTail = "\"}}]}";
    const std::string signInReason = R"({"error": {"message": "Invalid key."}, "padding": ")";
    enum class Kind { errorBody, signIn, reply, endless, comments, trickle };
    const std::pair<const char*, Kind> rows[] = {{"2 GiB error body", Kind::errorBody},
                                                 {"endless 401 body", Kind::signIn},
                                                 {"2 GiB reply", Kind::reply},
                                                 {"fast endless valid stream", Kind::endless},
                                                 {"comment lines every 0.5 s", Kind::comments},
                                                 {"one byte a second", Kind::trickle}};

    std::printf("%-10s %-34s %11s %11s %13s  %s\n", "client", "row", "time", "GUI cpu", "peak", "outcome");
    for (const bool bedrock : {true, false}) {
        const std::string path = bedrock ? "/v1/chat/completions" : "/api/v1/chat/completions";
        const std::string type = bedrock ? "text/event-stream" : "application/json";
        const std::string fill = bedrock ? piece : std::string(64, 'w');
        const std::string head = bedrock ? std::string() : wholeHead;
        const std::string tail = bedrock ? std::string("data: [DONE]\n\n") : wholeTail;
        for (const auto& [name, kind] : rows) {
            test::LoopbackServer server;
            switch (kind) {
            case Kind::errorBody:
                serve(server, path, {.status = 500, .type = type, .fill = std::string(64, 'e'), .declared = twoGiB});
                break;
            case Kind::signIn:
                serve(server, path,
                      {.status = 401, .type = "application/json", .head = signInReason, .fill = std::string(64, ' ')});
                break;
            case Kind::reply:
                serve(server, path, {.type = type, .head = head, .fill = fill, .tail = tail, .declared = twoGiB});
                break;
            case Kind::endless:
                serve(server, path, {.type = type, .head = head, .fill = fill});
                break;
            case Kind::comments:
                serve(server, path,
                      {.type = type, .head = head, .fill = bedrock ? ": keep-alive\n" : " ", .pause = 500ms});
                break;
            case Kind::trickle:
                serve(server, path, {.type = type, .head = head, .fill = "d", .pause = 1000ms});
                break;
            }
            if (!server.start())
                return 1;
            settings.setValue(SettingsKeys::bedrockEndpointOverride, server.url(QStringLiteral("/")).toString());
            ChatClient client(bedrock ? ChatEndpoint::bedrock(settings)
                                      : ChatEndpoint::openRouter(server.url(QStringLiteral("/"))),
                              [](const QString&) { return std::optional<QString>(QStringLiteral("bench-key")); });
            client.setDeadlineForTesting(10s);
            const Figures figures = measure([&](const CancelToken& token, auto report) {
                ChatClient::Request request;
                request.transcript = QStringLiteral("Patient seen today.");
                request.systemPrompt = QStringLiteral("Write a note.");
                request.modelId = QStringLiteral("model");
                client.enhance(request, token, [report](Result<ChatClient::Reply> result) {
                    report(result.ok() ? QStringLiteral("succeeded, %1 chars").arg(result.value().text.size())
                                       : result.error().message);
                });
            });
            print(bedrock ? "Bedrock" : "OpenRouter", name, figures);
        }
    }

    BoundedNetwork network;
    // 10 million entries of 27 bytes: 270 MB of valid JSON.
    const std::string entry = R"({"type":"text","text":"p"},)";
    const std::string entriesHead = R"({"jsonrpc":"2.0","id":2,"result":{"content":[)";
    const std::string entriesTail = R"({"type":"text","text":"end"}]}})";
    const Body research[] = {{.type = "application/json",
                              .head = entriesHead,
                              .fill = entry,
                              .tail = entriesTail,
                              .declared = entriesHead.size() + 10'000'000 * entry.size() + entriesTail.size()},
                             {.type = "text/event-stream", .fill = "data: \xff\xfe\xc3\x28 not UTF-8 \xed\xa0\x80\n"},
                             {.status = 401, .type = "application/json", .fill = std::string(64, ' ')}};
    const char* researchRows[] = {"answer of 10 million entries", "endless invalid UTF-8 lines", "endless 401 body"};
    for (size_t row = 0; row < std::size(research); ++row) {
        test::LoopbackServer server;
        serveResearch(server, research[row]);
        if (!server.start())
            return 1;
        settings.setValue(SettingsKeys::researchMcpBaseUrl, server.url(QStringLiteral("/base")).toString());
        ResearchTokenSource tokens;
        tokens.validCredential = [](std::function<void(Result<ResearchCredential>)> done) {
            done(ResearchCredential{QStringLiteral("bench-token"), true});
        };
        tokens.refresh = [](std::function<void(Result<void>)> done) { done({}); };
        ResearchSearchClient searcher(network, settings, tokens, nullptr, ResearchSearchClient::LoopbackHttp::allowed,
                                      10s);
        const Figures figures = measure([&](const CancelToken& token, auto report) {
            searcher.search(QStringLiteral("statins"), false, token, [report](Result<QString> result) {
                report(result.ok() ? QStringLiteral("succeeded, %1 chars").arg(result.value().size())
                                   : result.error().message);
            });
        });
        print("research", researchRows[row], figures);
    }

    test::LoopbackServer host;
    serve(host, "/model.bin", {.type = "application/octet-stream", .fill = std::string(64, 'm')});
    serve(host, "/signed.bin", {.status = 401, .type = "application/octet-stream", .fill = std::string(64, 'm')});
    if (!host.start())
        return 1;
    const std::pair<const char*, const char*> downloads[] = {{"past a 1 MB pinned size, endless", "/model.bin"},
                                                             {"endless 401 body", "/signed.bin"}};
    for (const auto& [name, path] : downloads) {
        const Figures download = measure([&](const CancelToken& token, auto report) {
            FileDownload::Options options;
            options.maxBytes = 1'000'000;
            options.folder = dir.path();
            FileDownload::start(
                &network, host.url(QString::fromLatin1(path)), options, &app, token, {},
                [](int status) { return Error::failure(QStringLiteral("HTTP %1").arg(status)); },
                [report](Result<FileDownload::Downloaded> result) {
                    report(result.ok() ? QStringLiteral("succeeded, %1 bytes").arg(QFile(result.value().path).size())
                                       : result.error().message);
                });
        });
        print("download", name, download);
    }
    return 0;
}
