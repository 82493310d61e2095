// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "prompts/GalleryPrompt.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace vantrel {

/// The gallery's catalog file. Neither the schema version nor the date is checked.
struct GalleryCatalog {
    qint64 schemaVersion = 0;
    std::optional<QString> generatedAt;
    QList<GalleryPrompt> prompts; ///< in the order shown

    /// Nothing unless `bytes` is a JSON object with "schemaVersion" and "prompts" and every prompt reads.
    static std::optional<GalleryCatalog> decode(const QByteArray& bytes);
};

/// The gallery's pointer file: which catalog is current.
struct GalleryPointer {
    qint64 version = 0; ///< the catalog version, for the log
    QString url;        ///< absolute URL of the catalog, on any host

    /// Nothing unless `bytes` is a JSON object with an integer "version" and a string "url".
    static std::optional<GalleryPointer> decode(const QByteArray& bytes);
};

} // namespace vantrel
