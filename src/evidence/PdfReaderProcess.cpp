// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/PdfReaderProcess.h"

#include "evidence/PdfReaderWire.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace vantrel {

namespace {

/// The reader's program, its libraries, the recognition engine's data and its stacks: a capped blank page
/// rendered and recognised peaked at 190 MB of address space, all counted; the rest is room to spare.
constexpr qint64 programAddressSpace = qint64(768) << 20;

/// Time the reader gets past the page bound to fail by itself, with its own message, before it is killed.
constexpr int pageGraceMs = 2000;

/// Peak resident memory of a running process, from /proc; 0 when it cannot be read.
qint64 peakResidentKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

/// One reading: the reader process and what it has said so far. Deletes itself once it has answered.
class ReaderRun : public QObject {
public:
    ReaderRun(QObject* context, const PdfExtractor::Options& options, PdfReaderProcess::Done done)
        : QObject(context), m_options(options), m_done(std::move(done)), m_process(new QProcess(this)) {
        m_watchdog.setSingleShot(true);
        m_watchdog.setInterval(options.limits.pageSeconds * 1000 + pageGraceMs);
        connect(&m_watchdog, &QTimer::timeout, this, [this] {
            stop(
                Error::failure(PdfExtractor::tooLargeMessage(PdfExtractor::pageTimeLimit(m_options.limits.pageSeconds)),
                               QStringLiteral("the reader was killed after a page ran past the time bound")));
        });
    }

    ~ReaderRun() override {
        if (m_process->state() == QProcess::NotRunning)
            return;
        // The context is going: the reader is killed and its process object lives until it has ended, so
        // that nothing waits for it here.
        m_process->disconnect(this);
        m_process->setParent(nullptr);
        m_process->kill();
        connect(m_process, &QProcess::finished, m_process, &QObject::deleteLater);
    }

    void start(const QString& program, const QString& filePath, const CancelToken& token) {
        if (program.isEmpty()) {
            // Answered on the next turn, as every other outcome is.
            postTo(this, [this] {
                answer({Error::failure(PdfReaderProcess::readerFailedMessage(),
                                       QStringLiteral("the reader program is not installed"))});
            });
            return;
        }
        connect(m_process, &QProcess::readyReadStandardOutput, this, &ReaderRun::readMessages);
        connect(m_process, &QProcess::finished, this, &ReaderRun::ended);
        connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                answer({Error::failure(PdfReaderProcess::readerFailedMessage(),
                                       QStringLiteral("the reader could not be started"))});
        });
        // What the reader prints on its own (the PDF library's complaints) may quote the file.
        m_process->setStandardErrorFile(QProcess::nullDevice());
        const rlim_t space = rlim_t(PdfReaderProcess::addressSpaceBytes(m_options.limits));
        m_process->setChildProcessModifier([space] {
            const rlimit addressSpace{space, space};
            setrlimit(RLIMIT_AS, &addressSpace);
            // A reader whose application has gone ends too.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
        m_process->start(program, {});
        if (m_process->state() == QProcess::NotRunning)
            return; // answered through errorOccurred
        PdfReaderWire::Request request;
        request.filePath = filePath;
        request.ocrFallback = m_options.ocrFallback;
        request.dpi = m_options.dpi;
        request.limits = m_options.limits;
        PdfReaderWire::write(*m_process, request);
        m_process->closeWriteChannel();
        // Opening the file is bounded as a page is.
        m_watchdog.start();
        token.onCancel(this, [this] { stop(Error::cancelled()); });
    }

private:
    void readMessages() {
        while (!m_stoppedFor) {
            bool malformed = false;
            std::optional<PdfReaderWire::Message> message = PdfReaderWire::readMessage(*m_process, malformed);
            if (malformed)
                stop(Error::failure(PdfReaderProcess::readerFailedMessage(),
                                    QStringLiteral("the reader sent a message that does not decode")));
            if (!message)
                return;
            if (const auto* step = std::get_if<PdfReaderWire::StepStarted>(&*message)) {
                // Recognition has no time bound of its own: it cannot be stopped part-way in the reader either.
                if (step->step == PdfExtractor::Step::recognition)
                    m_watchdog.stop();
                else
                    m_watchdog.start();
                if (m_options.stepStarted)
                    m_options.stepStarted(step->step);
            } else if (const auto* progress = std::get_if<PdfReaderWire::Progress>(&*message)) {
                if (m_options.progress)
                    m_options.progress(progress->page, progress->pageCount);
            } else {
                m_watchdog.stop();
                m_finished = std::get<PdfReaderWire::Finished>(std::move(*message));
            }
        }
    }

    /// Kills the reader; once it has ended, the run answers with `reason`.
    void stop(const Error& reason) {
        if (m_stoppedFor || m_process->state() == QProcess::NotRunning)
            return;
        m_stoppedFor = reason;
        m_watchdog.stop();
        m_peakKb = peakResidentKb(m_process->processId());
        m_process->kill();
    }

    void ended(int exitCode, QProcess::ExitStatus status) {
        if (!m_stoppedFor)
            readMessages();
        if (m_stoppedFor)
            answer({*m_stoppedFor, m_peakKb});
        else if (m_finished)
            answer({std::move(m_finished->result), m_finished->peakMemoryKb});
        else
            answer({Error::failure(
                PdfReaderProcess::readerFailedMessage(),
                status == QProcess::CrashExit
                    ? QStringLiteral("the reader crashed (it may have run out of memory)")
                    : QStringLiteral("the reader ended with code %1 before it answered").arg(exitCode))});
    }

    void answer(PdfReaderProcess::Outcome outcome) {
        if (m_answered)
            return;
        m_answered = true;
        m_watchdog.stop();
        deleteLater();
        m_done(std::move(outcome));
    }

    PdfExtractor::Options m_options;
    PdfReaderProcess::Done m_done;
    QProcess* m_process;
    QTimer m_watchdog;
    std::optional<PdfReaderWire::Finished> m_finished;
    std::optional<Error> m_stoppedFor;
    qint64 m_peakKb = 0;
    bool m_answered = false;
};

} // namespace

void PdfReaderProcess::start(QObject* context, const QString& filePath, const PdfExtractor::Options& options,
                             const CancelToken& token, Done done) {
    if (std::optional<Error> special = PdfExtractor::notRegularFile(filePath)) {
        postTo(context, [done = std::move(done), error = *special] { done({error}); });
        return;
    }
    (new ReaderRun(context, options, std::move(done)))->start(readerPath(), filePath, token);
}

qint64 PdfReaderProcess::addressSpaceBytes(const PdfExtractor::Limits& limits) {
    return limits.memoryBytes + 2 * 4 * limits.pixels + programAddressSpace;
}

QString PdfReaderProcess::readerPath() {
    QStringList candidates;
    if (QCoreApplication::instance()) {
        const QString folder = QCoreApplication::applicationDirPath();
        candidates << folder + QStringLiteral("/vantrel-pdf-reader")
                   << folder + QStringLiteral("/../libexec/vantrel/vantrel-pdf-reader");
    }
#ifdef VANTREL_PDF_READER_BUILD_PATH
    candidates << QStringLiteral(VANTREL_PDF_READER_BUILD_PATH);
#endif
    for (const QString& candidate : candidates) {
        const QFileInfo file(candidate);
        if (file.isFile() && file.isExecutable())
            return file.absoluteFilePath();
    }
    return {};
}

} // namespace vantrel
