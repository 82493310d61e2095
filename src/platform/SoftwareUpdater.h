// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <memory>

namespace vantrel {

/**
 * The software-update facility behind "Check for Updates…": whether a check can start now, and the
 * user-initiated check. It may report changes from any thread; UpdaterViewModel moves them to the GUI thread.
 */
class SoftwareUpdater : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool canCheckForUpdates() const = 0;
    /// Starts a user-initiated check, showing its own progress and result.
    virtual void checkForUpdates() = 0;

    /// The facility of this build. No update feed is configured for Linux builds, so it never can check.
    static std::unique_ptr<SoftwareUpdater> createDefault();

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);
};

} // namespace vantrel
