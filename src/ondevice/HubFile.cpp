// SPDX-License-Identifier: GPL-3.0-or-later
#include "ondevice/HubFile.h"

#include "ondevice/R2ModelFetcher.h"

#include <QRegularExpression>
#include <QStringList>

namespace vantrel {

namespace {

// Turns the configured parts of a hub file into its download address, and into a hint for copying
// the file by hand. url() tests the revision first, then repository and path, and joins them only
// once they pass, since they go into the address as they stand. manualCopyHint() tests nothing and
// leaves out a size or digest that is not configured.
bool isPlainPath(const QString& path) {
    static const QRegularExpression segment(QStringLiteral("^[A-Za-z0-9._-]+$"));
    const QStringList segments = path.split(QLatin1Char('/'));
    for (const QString& part : segments) {
        // An empty segment, as in "a//b", fails the pattern; "." and ".." match it and need their
        // own test.
        if (!segment.match(part).hasMatch() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

} // namespace

Result<QUrl> HubFile::url() const {
    static const QRegularExpression commit(QStringLiteral("^[0-9a-f]{40}$"));
    if (!commit.match(revision).hasMatch())
        return Error::failure(QStringLiteral("The %1's download is not pinned to a revision.").arg(noun),
                              QStringLiteral("the hub revision is not a commit hash"));
    // One slash exactly: "owner/name" passes, "name" and "a/b/c" don't. The file's path may be
    // nested deeper.
    if (repository.count(QLatin1Char('/')) != 1 || !isPlainPath(repository) || !isPlainPath(path))
        return Error::failure(QStringLiteral("The %1's download address is not valid.").arg(noun),
                              QStringLiteral("unusable hub repository or file name"));
    QUrl url = endpoint;
    url.setPath(QStringLiteral("/%1/resolve/%2/%3").arg(repository, revision, path));
    return url;
}

QString HubFile::manualCopyHint(const QString& fileName, const QString& folder) const {
    const QString size = this->size > 0 ? QStringLiteral(", ") + R2ModelFetcher::byteCountText(this->size) : QString();
    const QString digest = sha256.isEmpty() ? QString() : QStringLiteral(" Its SHA-256 is %1.").arg(sha256);
    return QStringLiteral(
               "The %1 (%2%3) comes from %4/%5. Without the download, copy that file into %6 and press Retry.")
               .arg(noun, fileName, size, endpoint.host(), repository, folder) +
           digest;
}

} // namespace vantrel
