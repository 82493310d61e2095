// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>
#include <utility>

namespace vantrel {

/**
 * Returns what `work()` returns; whatever it throws comes back as `failed(what)` instead. Nothing may leave a
 * pool job or an event-loop callback, where an exception ends the application: work that calls into a model
 * engine or parses a large reply runs through this, so that a throw becomes the run's failure.
 */
template <class Work, class Failed>
auto guarded(Work&& work, Failed&& failed) -> decltype(work()) {
    try {
        return std::forward<Work>(work)();
    } catch (const std::exception& error) {
        return std::forward<Failed>(failed)(error.what());
    } catch (...) {
        return std::forward<Failed>(failed)("unknown exception");
    }
}

} // namespace vantrel
