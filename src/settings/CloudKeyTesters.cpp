// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/CloudKeyTesters.h"

#include "enhance/ChatClient.h"
#include "settings/KeyStatusLines.h"

namespace vantrel::CloudKeyTesters {

namespace {

/// The clients ask for the key themselves; they get the one the section just read from the keyring.
SecretLookup storedKeyOnly(std::optional<QString> storedKey) {
    // The account name asked for is ignored: each lookup returns the same captured value, and an
    // empty optional reaches the client as no key.
    return [storedKey = std::move(storedKey)](const QString&) { return storedKey; };
}

} // namespace

CloudKeySection::Tester openRouter(QUrl origin) {
    // The origin is copied into the closure, so the tester stays usable after this function
    // returns.
    return [origin](QObject* context, std::optional<QString> storedKey, std::function<void(StatusLine)> done) {
        auto* client = new ChatClient(ChatEndpoint::openRouter(origin), storedKeyOnly(std::move(storedKey)), context);
        client->checkKey([client, done = std::move(done)](const ChatClient::KeyStatus& status) {
            // This callback runs on the client's behalf, so the client is freed later from the
            // event loop, not while it may still be on the call stack.
            client->deleteLater();
            done(KeyStatusLines::openRouter(status));
        });
    };
}

CloudKeySection::Tester bedrock(Settings& settings) {
    // Settings is captured by reference and the endpoint is built anew for each test, so an
    // endpoint changed in between is the one tested.
    return [&settings](QObject* context, std::optional<QString> storedKey, std::function<void(StatusLine)> done) {
        auto* client = new ChatClient(ChatEndpoint::bedrock(settings), storedKeyOnly(std::move(storedKey)), context);
        client->checkKey([client, done = std::move(done)](const ChatClient::KeyStatus& status) {
            client->deleteLater();
            done(KeyStatusLines::bedrock(status));
        });
    };
}

} // namespace vantrel::CloudKeyTesters
