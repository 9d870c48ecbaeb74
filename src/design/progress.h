// How an analysis reports how far it has come.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

// How far an analysis has come, for a progress line: what is being computed,
// and how much of it is done out of how much (0 when unknown).
using progressObserver =
    std::function<void(std::string_view what, std::size_t done, std::size_t total)>;
