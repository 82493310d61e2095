// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vantrel {

/// One visitor made of several lambdas, for std::visit over a variant: Overloaded{[](A) {}, [](B) {}}.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

// C++20 deduces this by itself, but clang before 17 does not implement that for aggregates.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace vantrel
