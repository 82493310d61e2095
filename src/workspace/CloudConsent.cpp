// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/CloudConsent.h"

#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "records/OnDevice.h"
#include "session/SessionStore.h"

#include <algorithm>

namespace vantrel {

// Holds back each send that the session has no permission for until the clinician has answered.
// ask() settles a request at once when it is covered or may not be asked about, and queues it
// otherwise; showNext() opens the sheet for the first queued request still needing an answer, and
// answered() stores the answer in the session and moves on. The request on screen stays at the
// front of m_pending while m_asking is set, so the two must change together.
CloudConsent::CloudConsent(SessionStore& session, Settings& settings, QObject* parent)
    : QObject(parent), m_session(session), m_settings(settings) {}

QString CloudConsent::Question::title() const {
    return QStringLiteral("Send to %1?").arg(serviceName(destination.service));
}

QString CloudConsent::Question::explanation() const {
    QStringList sent;
    for (const SentContent content : destination.contents)
        sent.append(describe(content));
    // Two or more items read as "a, b and c"; a single one stands alone, and value(0) gives an
    // empty string for an empty list instead of failing.
    const QString list = sent.size() > 1 ? QStringList(sent.mid(0, sent.size() - 1)).join(QStringLiteral(", ")) +
                                               QStringLiteral(" and ") + sent.last()
                                         : sent.value(0);
    const QString why = isOnDevice(selected)
                            ? QStringLiteral("You chose an on-device Enhance back end, so this session "
                                             "has stayed on this computer.")
                            : QStringLiteral("You chose %1 for Enhance.").arg(displayName(selected));
    const QString privacy = redactionOn
                                ? QStringLiteral("Patient identifiers are replaced with placeholders on this computer "
                                                 "first.")
                                : QStringLiteral("Patient-identifier redaction is off: names, dates of birth and "
                                                 "addresses would be sent as written.");
    // All four texts go in with one arg() call, so a percent sign followed by a digit inside one
    // of them is not taken for a placeholder.
    return QStringLiteral("%1 This request sends %2 to %3. %4 Your answer holds for this session.")
        .arg(why, list, serviceName(destination.service), privacy);
}

bool CloudConsent::isNeeded(EnhanceProviderID selected, CloudService service) {
    if (isOnDevice(selected))
        return true;
    // The clinician chose one cloud proxy: only the other one needs their word.
    const CloudService other =
        selected == EnhanceProviderID::cloud ? CloudService::bedrockProxy : CloudService::openRouter;
    // With `cloud` selected, a send to bedrockProxy needs asking and one to openRouter does not.
    return service == other;
}

bool CloudConsent::covers(const CloudDestination& destination) const {
    if (!isNeeded(m_session.selectedEnhanceProviderId(), destination.service))
        return true;
    // Every content has to be allowed: if one of two was confirmed earlier, the request is asked
    // about as a whole. An empty list counts as covered.
    return std::all_of(destination.contents.cbegin(), destination.contents.cend(),
                       [&](SentContent content) { return m_session.allowsSend(destination.service, content); });
}

void CloudConsent::answerLater(const Pending& pending, bool allowed) {
    if (!pending.context)
        return;
    // The callback is copied into the posted call, because the queue entry may be removed before
    // that call runs.
    postTo(pending.context, [allowed, answer = pending.allowed] { answer(allowed); });
}

void CloudConsent::ask(const CloudDestination& destination, QObject* context, const CancelToken& token,
                       std::function<void(bool allowed)> allowed) {
    const Pending pending{destination, context, token, std::move(allowed)};
    if (covers(destination))
        return answerLater(pending, true);
    const bool askedBefore = m_session.declinedSends(destination.service);
    // Only a follow-on request is refused on the strength of an earlier decline; any other one
    // brings the question up again.
    if (!m_sheet || (destination.followOn && askedBefore)) {
        m_session.logDebugEvent(QStringLiteral("Off-machine send held back: not confirmed for this session"));
        return answerLater(pending, false);
    }
    m_pending.push_back(pending);
    showNext();
}

void CloudConsent::showNext() {
    while (!m_asking && !m_pending.empty()) {
        const Pending& next = m_pending.front();
        // Checked again here because things may have changed during the wait: an answer to the
        // question in front may already cover this request. A cancelled request is told no, a
        // covered one yes.
        if (next.token.isCancelled() || !next.context || covers(next.destination)) {
            answerLater(next, !next.token.isCancelled());
            m_pending.pop_front();
            continue;
        }
        // Set before the sheet is called, since a sheet that answers straight away would otherwise
        // have its answer dropped by answered().
        m_asking = true;
        Question question{next.destination, m_session.selectedEnhanceProviderId(),
                          m_settings.value(SettingsKeys::redactPII)};
        // The sheet may answer after this object is destroyed; the guarded pointer turns that
        // answer into nothing.
        QPointer<CloudConsent> self(this);
        m_sheet(question, [self](Answer answer) {
            if (self)
                self->answered(answer);
        });
    }
}

void CloudConsent::answered(Answer answer) {
    // An answer that comes while no question is open is ignored.
    if (!m_asking || m_pending.empty())
        return;
    const Pending pending = m_pending.front();
    m_pending.pop_front();
    m_asking = false;
    const CloudService service = pending.destination.service;
    if (answer == Answer::decline) {
        m_session.declineSends(service);
        m_session.logDebugEvent(QStringLiteral("Off-machine send declined for this session"));
        answerLater(pending, false);
    } else {
        // Redaction is switched on before the go-ahead is posted, so the setting is already in
        // place when the waiting request continues.
        if (answer == Answer::turnOnRedactionAndSend)
            m_settings.setValue(SettingsKeys::redactPII, true);
        m_session.allowSends(service, pending.destination.contents);
        m_session.logDebugEvent(QStringLiteral("Off-machine send confirmed for this session"));
        answerLater(pending, true);
    }
    showNext();
}

} // namespace vantrel
