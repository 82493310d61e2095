// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"

#include <QString>
#include <QUrl>

namespace vantrel {

/**
 * One file of a model-hub repository, pinned to a commit, with what the downloaded bytes must be. Every value
 * is a setting of the installation, not a constant of the code.
 */
struct HubFile {
    QUrl endpoint;      ///< origin of the model hub
    QString repository; ///< "owner/name"
    QString path;       ///< path of the file in the repository
    QString revision;   ///< the commit the download is pinned to (40 hexadecimal digits)
    qint64 size = 0;    ///< expected bytes; 0 when not configured (then not checked)
    QString sha256;     ///< expected digest, 64 lower-case hexadecimal digits; empty when not configured
    QString noun;       ///< what the file is, in messages: "speech model", "language model"

    /// <endpoint>/<repository>/resolve/<revision>/<path>; fails when the revision is not a commit or a part of
    /// the address could leave its place (an empty or ".." segment, a query).
    Result<QUrl> url() const;
    /// For a failed download: where the file comes from, and that a copy put into `folder` as `fileName` by hand
    /// is used after Retry, with the digest to check it by.
    QString manualCopyHint(const QString& fileName, const QString& folder) const;
};

} // namespace vantrel
