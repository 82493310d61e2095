// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/PdfImport.h"

#include "evidence/PdfExtractor.h"
#include "session/SessionStore.h"
#include "workspace/PdfImportNotice.h"

#include <QFileInfo>
#include <QPointer>

namespace vantrel {

namespace {

QString extractingStatus(const QString& name) {
    return QStringLiteral("Extracting text from %1\u2026").arg(name);
}

} // namespace

PdfImport::PdfImport(SessionStore& session, QObject* parent) : QObject(parent), m_session(session) {}

bool PdfImport::start(const QString& filePath, Finished finished) {
    const QString name = QFileInfo(filePath).fileName();
    // A stopped import (Stop, Clear) no longer counts as running: its worker's result is thrown away.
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
    // Recognition takes a second or more per scanned page: the status line says how far it has come.
    QPointer<PdfImport> self(this);
    options.progress = [self, task, name](qint64 page, qint64 pageCount) {
        if (!self)
            return;
        postTo(self.data(), [self, task, name, page, pageCount] {
            if (self && self->m_running == task && !task.isCancelled())
                self->m_session.setPdfImportStatus(extractingStatus(name) +
                                                   QStringLiteral(" (reading scanned page %1 of %2)")
                                                       .arg(QString::number(page), QString::number(pageCount)));
        });
    };
    runToCompletion<Result<PdfExtraction>>(
        this, [filePath, options, token = task.token()] { return PdfExtractor::extract(filePath, options, token); },
        [this, task, name, finished = std::move(finished)](Result<PdfExtraction> result) {
            std::optional<QString> notice;
            // A result that arrives after Stop or a session reset is not added: the cart may be the next patient's.
            if (task.isCancelled()) {
                notice = PdfImportNotice::cancelled(name);
            } else if (!result.ok()) {
                notice = PdfImportNotice::failed(name, result.error().message);
                m_session.logDebugEvent(
                    QStringLiteral("PDF extract failed for %1: %2").arg(name, result.error().detail),
                    SessionStore::LogVisibility::inAppOnly);
            } else {
                const PdfExtraction& extraction = result.value();
                const SessionStore::FileSnippetAddResult added = m_session.addFileSnippet(extraction.pages, name);
                notice = PdfImportNotice::forAddition(added, extraction, name, m_session.contextCartMaxCharacters());
                using Kind = SessionStore::FileSnippetAddResult::Kind;
                if ((added.kind == Kind::added || added.kind == Kind::clipped) && m_detectRecipient)
                    m_detectRecipient(extraction.text);
            }
            if (m_running == task) {
                m_session.setPdfImportStatus(std::nullopt);
                m_session.setPdfImportCancel({});
                m_running = Task();
            }
            task.finish();
            finished(notice);
        });
    return true;
}

} // namespace vantrel
