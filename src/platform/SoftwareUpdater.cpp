// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SoftwareUpdater.h"

namespace vantrel {

namespace {

/// Updates come through the system's package manager; there is no feed to check in the application.
class NoUpdateFeed final : public SoftwareUpdater {
public:
    bool canCheckForUpdates() const override { return false; }
    void checkForUpdates() override {}
};

} // namespace

std::unique_ptr<SoftwareUpdater> SoftwareUpdater::createDefault() { return std::make_unique<NoUpdateFeed>(); }

} // namespace vantrel
