// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/SoftwareUpdater.h"

#include <QObject>

#include <memory>

namespace vantrel {

/**
 * Mirrors the updater's "can check now" flag onto the GUI thread for the "Check for Updates…" command.
 * The flag starts false; the updater's current value and every later change arrive through the event loop,
 * so right after construction it is still false.
 */
class UpdaterViewModel : public QObject {
    Q_OBJECT

public:
    /// Takes ownership of `updater` (the default facility when null).
    explicit UpdaterViewModel(std::unique_ptr<SoftwareUpdater> updater = nullptr, QObject* parent = nullptr);
    ~UpdaterViewModel() override;

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    /// The user-initiated check.
    void checkForUpdates();

Q_SIGNALS:
    void canCheckForUpdatesChanged();

private:
    void apply(bool canCheck);

    std::unique_ptr<SoftwareUpdater> m_updater;
    bool m_canCheckForUpdates = false;
};

} // namespace vantrel
