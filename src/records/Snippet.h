// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/SnippetCleanup.h"
#include "records/SnippetSource.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace vantrel {

/// One item of the context cart: reference text that accompanies the transcript to the language model.
struct Snippet {
    QUuid id;
    QString title; ///< empty for pasted text, the file name for a PDF, "Evidence: <query>" for evidence
    std::optional<QString> description;
    QString body; ///< what goes to the model: trimmed, cleaned, possibly cut
    bool enabled = true;
    qint64 sortOrder = 0; ///< snippets in the cart when this one was added; not renumbered on removal
    QDateTime createdAt;
    QDateTime updatedAt;
    SnippetSource source = SnippetSource::pasted;
    bool truncated = false; ///< the body was cut to fit the cart
    std::optional<SnippetCleanup> cleanup;

    bool operator==(const Snippet&) const = default;
};

} // namespace vantrel
