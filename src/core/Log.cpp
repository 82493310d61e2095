// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Log.h"

#include <QMutex>

#include <cstdio>
#include <functional>

VANTREL_LOG_CATEGORY(lcSettings, "Settings")
VANTREL_LOG_CATEGORY(lcApp, "App")

namespace vantrel::log {

namespace {

QMutex sinkMutex;
std::function<void(const QString&)> testSink; // guarded by sinkMutex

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

void printDebugLine(const QString& message) { printLine(QStringLiteral("[Vantrel Debug] ") + message); }

void printComponentLine(const QString& component, const QString& message) {
    printLine(QStringLiteral("[Vantrel] ") + component + QStringLiteral(": ") + message);
}

void setPrintSinkForTesting(std::function<void(const QString&)> sink) {
    QMutexLocker lock(&sinkMutex);
    testSink = std::move(sink);
}

} // namespace vantrel::log
