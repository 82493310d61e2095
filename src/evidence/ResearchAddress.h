// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace vantrel {

/// The research service's two base addresses (sign-in and search), as settings give them.
namespace ResearchAddress {

/// Plain http on the loopback interface, which only tests allow.
enum class LoopbackHttp { refused, allowed };

/**
 * `text` as a base address: an https URL with a host, no user, query or fragment, its path without trailing
 * slashes; none otherwise (plain http only to a loopback host where allowed).
 */
std::optional<QUrl> parse(const QString& text, LoopbackHttp loopbackHttp);

/// Neither address is set: what the two are, where they come from, and that the search waits for both.
QString notSetUp();

/// `base` with `path` appended to its path ("/oauth/token/").
QUrl append(const QUrl& base, const QString& path);

} // namespace ResearchAddress

} // namespace vantrel
