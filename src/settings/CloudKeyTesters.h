// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/CloudKeySection.h"

#include <QUrl>

namespace vantrel {

class Settings;

/// The key tests of the two cloud back ends, each through a client made for the one test.
namespace CloudKeyTesters {

/// OpenRouter's key-information check at `origin`, the status row in the application's locale.
CloudKeySection::Tester openRouter(QUrl origin);
/// The Bedrock proxy's one-token test at the endpoint `settings` names; `settings` must outlive the tests.
CloudKeySection::Tester bedrock(Settings& settings);

} // namespace CloudKeyTesters

} // namespace vantrel
