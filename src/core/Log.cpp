// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Log.h"

#include <QMutex>
#include <QRegularExpression>

#include <cstdio>
#include <functional>

// Prints the application's debug and component lines to standard output, or to a test sink when
// one is set, and shortens messages from other logging categories before passing them to the
// previously installed Qt handler. The two paths are separate: filtered Qt messages do not go
// through the sink.
VANTREL_LOG_CATEGORY(lcSettings, "Settings")
VANTREL_LOG_CATEGORY(lcApp, "App")

namespace vantrel::log {

namespace {

QMutex sinkMutex;
std::function<void(const QString&)> testSink; // guarded by sinkMutex

// The lock is held for the whole line so that lines from several threads do not mix. It is not
// recursive, so a sink that prints through these functions or replaces itself would deadlock.
void printLine(const QString& line) {
    QMutexLocker lock(&sinkMutex);
    if (testSink) {
        testSink(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

QString printableQtMessage(const char* category, const QString& message) {
    if (category && QByteArrayView(category).startsWith("com.vantrel.macos."))
        return message;
    // A quote mark, a scheme with something after its colon (mailto:?body=…, file:///…), or a path after a space.
    static const QRegularExpression value(
        QStringLiteral(R"(['"`\x{2018}\x{201C}\x{00AB}]|\b[A-Za-z][A-Za-z0-9+.-]*:\S|(?:^|\s)/\S)"));
    const QRegularExpressionMatch match = value.match(message);
    if (!match.hasMatch())
        return message;
    return message.left(match.capturedStart()) + QStringLiteral("\u2026");
}

namespace {

QtMessageHandler qtHandler = nullptr;

void filterQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    qtHandler(type, context, printableQtMessage(context.category, message));
}

} // namespace

// Call this once: a second call would store filterQtMessage as its own target, and the next
// message would recurse without end.
void installQtMessageFilter() { qtHandler = qInstallMessageHandler(filterQtMessage); }

void printDebugLine(const QString& message) { printLine(QStringLiteral("[Vantrel Debug] ") + message); }

void printComponentLine(const QString& component, const QString& message) {
    printLine(QStringLiteral("[Vantrel] ") + component + QStringLiteral(": ") + message);
}

// An empty function sends output back to standard output.
void setPrintSinkForTesting(std::function<void(const QString&)> sink) {
    QMutexLocker lock(&sinkMutex);
    testSink = std::move(sink);
}

} // namespace vantrel::log
