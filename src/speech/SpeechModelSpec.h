// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ondevice/HubFile.h"

#include <QString>
#include <QUrl>

namespace vantrel {

class Settings;

/**
 * What a copy of the speech model must be: the file the recogniser loads, where it lives and where it is
 * downloaded from. The expected size and digest, the hub file and the pinned hub revision are settings of the
 * installation, not constants of the code.
 */
struct SpeechModelSpec {
    QString folderName;    ///< the model's folder, also the download host's archive folder
    QString fileName;      ///< the ggml model file inside the folder
    qint64 fileSize = 0;   ///< expected bytes; 0 when not configured (then not checked)
    QString fileSha256;    ///< expected digest, 64 lower-case hexadecimal digits; empty when not configured
    QUrl hubEndpoint;      ///< origin of the model hub
    QString hubRepository; ///< "owner/name"
    QString hubFilePath;   ///< path of the file in the repository
    QString hubRevision;   ///< the commit the download is pinned to (40 hexadecimal digits)

    /// Parakeet TDT 0.6B v2, from the speechModel.* settings.
    static SpeechModelSpec parakeetTDTV2(const Settings& settings);

    /// The hub file this spec downloads.
    HubFile hubFile() const;
};

} // namespace vantrel
