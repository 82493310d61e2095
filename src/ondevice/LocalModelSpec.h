// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ondevice/HubFile.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace vantrel {

class Settings;

/**
 * One downloadable local language model: its identity, where it lives and where it comes from. The model is
 * a GGUF file in the folder `repoFolder` of the models folder; the folder is complete when it holds a file
 * ending in ".gguf" at its top level. The download host's archive (when its digest is configured) holds that
 * folder; otherwise the file comes from the model hub, pinned and checked by its digest.
 */
struct LocalModelSpec {
    QString id;                          ///< stored as the selected local model and as a prompt's model id
    QString label;                       ///< shown in model pickers
    QString repoFolder;                  ///< the model's folder under the models folder, and the archive's top folder
    std::optional<QUrl> mirrorURL;       ///< the download host's archive
    std::optional<QString> mirrorSHA256; ///< its digest; none: the download host is not used
    HubFile hubFile;                     ///< the model file on the hub, with its size and digest
    QStringList specialTokenMarkers;     ///< removed from generated text, in this order
    QString responseLabel;               ///< the model label of every enhance with it
    QString downloadNoun;                ///< the noun of the download progress texts
    QString downloadSize;                ///< approximate download size, for the settings
    QString blurb;                       ///< one sentence for the settings
    int contextTokens = 32768;           ///< the context of one generation

    /// Qwen3 4B Instruct 2507, Q4_K_M; download settings from `settings`.
    static LocalModelSpec qwen3Instruct4B(const Settings& settings);
    /// Every local model (one).
    static QList<LocalModelSpec> catalog(const Settings& settings);
    /// The entry whose id is `id`; the default for none or an unknown id.
    static LocalModelSpec resolve(const std::optional<QString>& id, const Settings& settings);
    /// (id, label) of every entry, in catalogue order.
    static QList<QPair<QString, QString>> modelChoices(const Settings& settings);
    /// The model of the on-device utility tasks (intent detection, medication tagging, preparation).
    static LocalModelSpec utilityModel(const Settings& settings);

    /// `text` without the special-token markers, trimmed.
    QString cleaned(const QString& text) const;
};

} // namespace vantrel
