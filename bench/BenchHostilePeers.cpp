// SPDX-License-Identifier: GPL-3.0-or-later
// What a hostile server costs the application: time to fail and peak resident memory (above the start of the
// row) for gigabyte answers to both chat endpoints and to a model download, and for answers that never end.
// Each row gives up after 30 s. The chat deadline is set to 10 s here (the real ones are minutes).

#include "ProcessMemory.h"
#include "core/Settings.h"
#include "enhance/ChatClient.h"
#include "ondevice/FileDownload.h"
#include "support/LoopbackServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <cstdio>
#include <httplib.h>
#include <memory>
#include <optional>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {

constexpr qint64 giveUpMs = 30'000;
constexpr size_t twoGiB = size_t(2) << 30;

/// Answers POST and GET `path` with `status`, `head` and then `fill` blocks of 1 MiB as fast as they are taken, up
/// to `declared` bytes (chunked and without end when 0), or one `fill` block every `pause`.
void serve(test::LoopbackServer& server, const std::string& path, int status, const char* type, std::string head,
           std::string fill, size_t declared, std::chrono::milliseconds pause = 0ms) {
    test::LoopbackServer* host = &server;
    const auto handler = [=](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        std::string block;
        while (block.size() < (1 << 20))
            block += fill;
        if (pause > 0ms)
            block = fill;
        const auto provide = [host, head, block, pause](size_t offset, httplib::DataSink& sink) {
            if (offset == 0 && !head.empty())
                return sink.write(head.data(), head.size());
            return host->pause(pause) && sink.write(block.data(), block.size());
        };
        if (declared > 0)
            response.set_content_provider(declared, type, [provide](size_t offset, size_t, httplib::DataSink& sink) {
                return provide(offset, sink);
            });
        else
            response.set_chunked_content_provider(type, provide);
    };
    server.server().Post(path, handler);
    server.server().Get(path, handler);
}

struct Figures {
    qint64 ms = 0;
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
    start(token, [&outcome](const QString& text) { outcome = text; });
    while (!outcome && clock.elapsed() < giveUpMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    Figures figures{clock.elapsed(), bench::peakResidentBytes() - baseline, outcome.value_or(QString())};
    if (!outcome) {
        figures.outcome = QStringLiteral("still running after 30 s");
        token.cancel();
        while (!outcome)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return figures;
}

void print(const char* client, const char* row, const Figures& figures) {
    std::printf("%-10s %-34s %8lld ms %9.1f MiB  %s\n", client, row, static_cast<long long>(figures.ms),
                bench::mib(figures.peakBytes), qPrintable(figures.outcome.left(70)));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.conf")));
    const std::string piece = "data: {\"choices\": [{\"delta\": {\"content\": \"" + std::string(64, 'p') + "\"}}]}\n\n";
    const std::string wholeHead = "{\"choices\": [{\"message\": {\"content\": \"";
    enum class Kind { errorBody, reply, endless, comments, trickle };
    const std::pair<const char*, Kind> rows[] = {{"2 GiB error body", Kind::errorBody},
                                                 {"2 GiB reply", Kind::reply},
                                                 {"fast endless valid stream", Kind::endless},
                                                 {"comment lines every 0.5 s", Kind::comments},
                                                 {"one byte a second", Kind::trickle}};

    std::printf("%-10s %-34s %11s %13s  %s\n", "client", "row", "time", "peak", "outcome");
    for (const bool bedrock : {true, false}) {
        const std::string path = bedrock ? "/v1/chat/completions" : "/api/v1/chat/completions";
        const char* type = bedrock ? "text/event-stream" : "application/json";
        const std::string fill = bedrock ? piece : std::string(64, 'w');
        const std::string head = bedrock ? std::string() : wholeHead;
        for (const auto& [name, kind] : rows) {
            test::LoopbackServer server;
            switch (kind) {
            case Kind::errorBody:
                serve(server, path, 500, type, {}, std::string(64, 'e'), twoGiB);
                break;
            case Kind::reply:
                serve(server, path, 200, type, head, fill, twoGiB);
                break;
            case Kind::endless:
                serve(server, path, 200, type, head, fill, 0);
                break;
            case Kind::comments:
                serve(server, path, 200, type, head, bedrock ? ": keep-alive\n" : " ", 0, 500ms);
                break;
            case Kind::trickle:
                serve(server, path, 200, type, head, "d", 0, 1000ms);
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

    test::LoopbackServer host;
    serve(host, "/model.bin", 200, "application/octet-stream", {}, std::string(64, 'm'), 0);
    if (!host.start())
        return 1;
    QNetworkAccessManager network;
    const Figures download = measure([&](const CancelToken& token, auto report) {
        FileDownload::Options options;
        options.maxBytes = 1'000'000;
        options.folder = dir.path();
        FileDownload::start(
            &network, host.url(QStringLiteral("/model.bin")), options, &app, token, {},
            [](int status) { return Error::failure(QStringLiteral("HTTP %1").arg(status)); },
            [report](Result<FileDownload::Downloaded> result) {
                report(result.ok() ? QStringLiteral("succeeded, %1 bytes").arg(QFile(result.value().path).size())
                                   : result.error().message);
            });
    });
    print("download", "past a 1 MB pinned size, endless", download);
    return 0;
}
