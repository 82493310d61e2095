// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

namespace vantrel {

/// A service outside this computer that text of the session can be sent to.
enum class CloudService {
    bedrockProxy,    ///< the Bedrock proxy (documents, commands, detection, its Enhance back end)
    openRouter,      ///< OpenRouter, as an Enhance back end
    researchService, ///< the literature search
};

/// What of the session a request carries.
enum class SentContent { dictation, note, contextCart, letterhead, question, letterExcerpt };

/// Where one request goes and what it carries, as the clinician is asked to allow it.
struct CloudDestination {
    CloudService service = CloudService::bedrockProxy;
    QList<SentContent> contents;
    /// A pass nobody pressed a button for (detection after an Enhance): once the clinician has declined this
    /// service in the session, it is not asked again.
    bool followOn = false;

    bool operator==(const CloudDestination&) const = default;
};

/// The service as the clinician knows it: "the Bedrock proxy (AWS Bedrock AU)".
QString serviceName(CloudService service);
/// "your dictation", "the note", …
QString describe(SentContent content);

} // namespace vantrel
