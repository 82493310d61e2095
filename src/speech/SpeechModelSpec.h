// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ondevice/HubFile.h"

#include <QString>
#include <QUrl>

namespace vantrel {

class Settings;

/**
 * What a copy of the speech model must be: the file the recogniser loads, where it lives and where it is
 * downloaded from. The defaults are Parakeet TDT 0.6B v3 as the model hub publishes it in ggml form (8-bit),
 * pinned to one revision with its size and digest; every field can be overridden by the speechModel.*
 * settings, for example to use a converted v2 file.
 */
struct SpeechModelSpec {
    QString folderName;    ///< the model's folder, also the download host's archive folder
    QString fileName;      ///< the ggml model file inside the folder
    qint64 fileSize = 0;   ///< expected bytes; 0 when set to 0 (then not checked)
    QString fileSha256;    ///< expected digest, 64 lower-case hexadecimal digits; empty when set empty
    QUrl hubEndpoint;      ///< origin of the model hub
    QString hubRepository; ///< "owner/name"
    QString hubFilePath;   ///< path of the file in the repository
    QString hubRevision;   ///< the commit the download is pinned to (40 hexadecimal digits)

    /// The speech model: Parakeet TDT 0.6B v3 unless the speechModel.* settings say otherwise.
    static SpeechModelSpec fromSettings(const Settings& settings);

    /// The hub file this spec downloads.
    HubFile hubFile() const;

    /// Where the model comes from and how a copy put in `modelFolder` by hand is used, for a failed download.
    QString manualCopyHint(const QString& modelFolder) const;
};

} // namespace vantrel
