// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "prompts/GalleryPrompt.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

namespace vantrel::test {

/// A gallery prompt with every field filled from `id`.
inline GalleryPrompt galleryPrompt(const QString& id, qint64 version = 1) {
    GalleryPrompt prompt;
    // The prefix keeps the gallery id different from the title, so code that mixes up the two
    // fails a test.
    prompt.galleryId = QStringLiteral("g-") + id;
    prompt.version = version;
    prompt.title = id;
    prompt.description = QStringLiteral("What %1 is for.").arg(id);
    prompt.body = QStringLiteral("Rewrite the dictation as %1.").arg(id);
    // Only the case changes, so a space stays: "SOAP note" gives the tag "format-soap note".
    prompt.tags = {QStringLiteral("format-") + id.toLower()};
    prompt.author = QStringLiteral("Dr Example");
    prompt.specialty = QStringLiteral("General practice");
    return prompt;
}

/// The catalog file of `prompts`.
inline QByteArray catalogBytes(const QList<GalleryPrompt>& prompts) {
    QJsonArray array;
    for (const GalleryPrompt& prompt : prompts)
        array.append(prompt.toJson());
    // Each entry is written by the prompt's own toJson(), so the file follows that format without
    // a second copy of the field names here.
    return QJsonDocument(QJsonObject{{QStringLiteral("schemaVersion"), 1}, {QStringLiteral("prompts"), array}})
        .toJson();
}

} // namespace vantrel::test
