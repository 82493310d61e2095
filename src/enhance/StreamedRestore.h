// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "enhance/CloudBoundText.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

/**
 * Puts the identifiers back in a streamed reply while it grows, on a worker. Each partial is the whole text so
 * far, so one restore runs at a time and a partial that comes meanwhile waits, replaced by any newer one:
 * `shown` gets restored partials in the order they came, the newest last. None reaches it once close() was
 * called (the final reply is restored in full elsewhere), the token was cancelled or the context is gone.
 * With nothing redacted a partial goes to `shown` as it is. Make it, offer() and close() on `context`'s thread.
 */
class StreamedRestore : public std::enable_shared_from_this<StreamedRestore> {
public:
    using Shown = std::function<void(const QString& restored)>;

    static std::shared_ptr<StreamedRestore> make(std::shared_ptr<const CloudBoundText::Prepared> sent, QObject* context,
                                                 CancelToken token, Shown shown);

    void offer(const QString& partial);
    void close();

private:
    StreamedRestore(std::shared_ptr<const CloudBoundText::Prepared> sent, QObject* context, CancelToken token,
                    Shown shown);
    void start(const QString& partial);

    std::shared_ptr<const CloudBoundText::Prepared> m_sent;
    QPointer<QObject> m_context;
    CancelToken m_token;
    Shown m_shown;
    bool m_running = false;
    bool m_closed = false;
    std::optional<QString> m_waiting;
};

} // namespace vantrel
