// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/CloudDestination.h"

namespace vantrel {

// Gives the wording for a cloud service and for each kind of content sent to it. Both switches
// cover their enum without a default case, so compilers that check this can warn when a new
// enumerator has no wording.
QString serviceName(CloudService service) {
    switch (service) {
    case CloudService::bedrockProxy:
        return QStringLiteral("the Bedrock proxy (AWS Bedrock AU)");
    case CloudService::openRouter:
        return QStringLiteral("OpenRouter");
    case CloudService::researchService:
        return QStringLiteral("the Consensus research service");
    }
    // Reached only by a value outside the enum, which the macro declares impossible; the return
    // merely satisfies the signature.
    Q_UNREACHABLE();
    return {};
}

QString describe(SentContent content) {
    switch (content) {
    case SentContent::dictation:
        return QStringLiteral("the transcript of your dictation");
    case SentContent::note:
        return QStringLiteral("the note");
    case SentContent::contextCart:
        return QStringLiteral("the context cart");
    case SentContent::letterhead:
        return QStringLiteral("your letterhead");
    case SentContent::question:
        return QStringLiteral("the research question taken from your dictation");
    case SentContent::letterExcerpt:
        return QStringLiteral("the opening of the letter you added to the cart");
    }
    Q_UNREACHABLE();
    return {};
}

} // namespace vantrel
