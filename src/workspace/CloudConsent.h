// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "records/CloudDestination.h"
#include "records/EnhanceProviderID.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>

namespace vantrel {

class SessionStore;
class Settings;

/**
 * The clinician's word before text of the session leaves the machine for a service they did not choose as
 * the Enhance back end: any service while an on-device back end is selected, and the Bedrock proxy while
 * OpenRouter is. Asked once per session and service, naming what the request carries; a later request that
 * carries more is asked about again. Reset and restore forget every answer (they live in the session).
 *
 * One question at a time: requests that arrive while one is open wait behind it, and one the answer covers
 * goes on without asking. With no sheet set, nothing is allowed. GUI thread.
 */
class CloudConsent : public QObject {
    Q_OBJECT

public:
    enum class Answer {
        decline,
        send,
        turnOnRedactionAndSend, ///< switches "vantrel.privacy.redactPII" on first
    };

    struct Question {
        CloudDestination destination;
        EnhanceProviderID selected = EnhanceProviderID::onDevice; ///< the Enhance back end the clinician chose
        bool redactionOn = false;

        /// "Send to the Bedrock proxy (AWS Bedrock AU)?"
        QString title() const;
        /// Why the question is asked, what goes and to whom, and what redaction does to it.
        QString explanation() const;
    };

    /// Shows `question` to the clinician and calls `answer` once; it may answer later.
    using Sheet = std::function<void(const Question& question, std::function<void(Answer)> answer)>;

    CloudConsent(SessionStore& session, Settings& settings, QObject* parent = nullptr);

    void setSheet(Sheet sheet) { m_sheet = std::move(sheet); }

    /// Whether sending to `service` needs the clinician's word while `selected` is the Enhance back end.
    static bool isNeeded(EnhanceProviderID selected, CloudService service);

    /// CloudBoundText's gate: `allowed` runs once on `context`'s thread (skipped when `context` is gone).
    void ask(const CloudDestination& destination, QObject* context, const CancelToken& token,
             std::function<void(bool allowed)> allowed);

private:
    struct Pending {
        CloudDestination destination;
        QPointer<QObject> context;
        CancelToken token;
        std::function<void(bool)> allowed;
    };

    bool covers(const CloudDestination& destination) const;
    void answerLater(const Pending& pending, bool allowed);
    void showNext();
    void answered(Answer answer);

    SessionStore& m_session;
    Settings& m_settings;
    Sheet m_sheet;
    std::deque<Pending> m_pending;
    bool m_asking = false;
};

} // namespace vantrel
