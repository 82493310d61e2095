// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vantrel {

class ContextCart;
class SessionStore;

/**
 * Puts the text of one PDF file into the session's context cart: reads it in a reader process that Stop
 * kills (PdfReaderProcess: scanned pages recognised on this computer, reading bounded as PdfExtractor says,
 * memory the reader's own), cleans it off the GUI thread, shows "Extracting text
 * from …" with a Stop action in the session while it runs, adds the pages as one file snippet, and then
 * starts recipient detection on the document when the text went in. The outcome is the cart notice handed
 * to `finished`.
 *
 * GUI thread only. One import at a time; a session reset stops it through the session's cancel action.
 */
class PdfImport : public QObject {
    Q_OBJECT

public:
    /// Starts recipient detection over a document's text (all pages, before clean-up); the detection keeps its
    /// own task in the session.
    using StartRecipientDetection = std::function<void(const QString& documentText)>;
    /// The notice the cart shows afterwards; none when there is nothing to say.
    using Finished = std::function<void(const std::optional<QString>& notice)>;

    /// Adds to `cart`, with its status in the cart's session.
    explicit PdfImport(ContextCart& cart, QObject* parent = nullptr);

    /// Without one, an added file starts no recipient detection.
    void setRecipientDetection(StartRecipientDetection detection) { m_detectRecipient = std::move(detection); }

    /**
     * Starts importing `filePath`. While another import runs, `finished` gets at once the notice that this
     * file waits for it, and false is returned; an import that was stopped does not hold the next one back.
     */
    bool start(const QString& filePath, Finished finished);
    bool isRunning() const { return m_running.isRunning(); }

private:
    ContextCart& m_cart;
    SessionStore& m_session;
    StartRecipientDetection m_detectRecipient;
    Task m_running;
    QString m_runningName; ///< the file name of m_running
};

} // namespace vantrel
