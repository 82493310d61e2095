// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/PdfImport.h"

#include "evidence/ContextCart.h"
#include "evidence/PdfExtractor.h"
#include "evidence/PdfReaderProcess.h"
#include "session/SessionStore.h"
#include "workspace/PdfImportNotice.h"

#include <QFileInfo>

#include <memory>

namespace vantrel {

namespace {

QString extractingStatus(const QString& name) { return QStringLiteral("Extracting text from %1\u2026").arg(name); }

/// What reaching the cart takes: the extraction and its pages cleaned for the cart.
struct ReadFile {
    PdfExtraction extraction;
    ContextCart::FileText text;
};

/// Runs on a worker: cleans what the reader kept, so the GUI thread only adds it. Throws nothing.
Result<ReadFile> cleaned(PdfExtraction extraction) noexcept {
    try {
        ContextCart::FileText text = ContextCart::prepareFileText(extraction.pages);
        return ReadFile{std::move(extraction), std::move(text)};
    } catch (const std::bad_alloc&) {
        return Error::failure(PdfExtractor::tooLargeMessage(QStringLiteral("its text does not fit in memory")),
                              QStringLiteral("out of memory while cleaning the text"));
    }
}

} // namespace

PdfImport::PdfImport(ContextCart& cart, QObject* parent) : QObject(parent), m_cart(cart), m_session(cart.session()) {}

bool PdfImport::start(const QString& filePath, Finished finished) {
    const QString name = QFileInfo(filePath).fileName();
    // A stopped import (Stop, Clear) no longer counts as running: its reader's result is thrown away.
    if (isRunning()) {
        finished(PdfImportNotice::busy(m_runningName, name));
        return false;
    }
    const Task task = Task::start();
    m_running = task;
    m_runningName = name;
    m_session.setPdfImportStatus(extractingStatus(name));
    m_session.setPdfImportCancel([task] { task.cancel(); });

    PdfExtractor::Options options;
    options.dpi = 220;
    // Reading stops well past what the cart keeps: the clean-up may remove much of a paperwork-heavy file.
    options.limits.characters = 4 * qint64(m_session.contextCartMaxCharacters());
    // Recognition takes a second or more per scanned page: the status line says how far it has come.
    options.progress = [this, task, name](qint64 page, qint64 pageCount) {
        if (m_running == task && !task.isCancelled())
            m_session.setPdfImportStatus(extractingStatus(name) +
                                         QStringLiteral(" (reading scanned page %1 of %2)")
                                             .arg(QString::number(page), QString::number(pageCount)));
    };
    // Whatever ends the import (Stop, a failure, the text added) answers here, once.
    const auto end = [this, task, name,
                      finished = std::make_shared<Finished>(std::move(finished))](const Result<ReadFile>& result) {
        std::optional<QString> notice;
        // A result that arrives after Stop or a session reset is not added: the cart may be the next patient's.
        if (task.isCancelled()) {
            notice = PdfImportNotice::cancelled(name);
        } else if (!result.ok()) {
            notice = PdfImportNotice::failed(name, result.error().message);
            m_session.logDebugEvent(QStringLiteral("PDF extract failed for %1: %2").arg(name, result.error().detail),
                                    SessionStore::LogVisibility::inAppOnly);
        } else {
            const PdfExtraction& extraction = result.value().extraction;
            const ContextCart::FileSnippetAddResult added = m_cart.addPreparedFileSnippet(result.value().text, name);
            notice = PdfImportNotice::forAddition(added, extraction, name, m_session.contextCartMaxCharacters());
            using Kind = ContextCart::FileSnippetAddResult::Kind;
            if ((added.kind == Kind::added || added.kind == Kind::clipped) && m_detectRecipient)
                m_detectRecipient(extraction.text);
        }
        if (m_running == task) {
            m_session.setPdfImportStatus(std::nullopt);
            m_session.setPdfImportCancel({});
            m_running = Task();
        }
        task.finish();
        (*finished)(notice);
    };
    // The reader runs in a process of its own, which Stop kills whatever page it is drawing.
    PdfReaderProcess::start(this, filePath, options, task.token(), [this, task, end](PdfReaderProcess::Outcome read) {
        if (!read.result.ok() || task.isCancelled()) {
            end(read.result.ok() ? Error::cancelled() : read.result.error());
            return;
        }
        runToCompletion<Result<ReadFile>>(
            this, [extraction = std::move(read.result).value()]() mutable { return cleaned(std::move(extraction)); },
            end);
    });
    return true;
}

} // namespace vantrel
