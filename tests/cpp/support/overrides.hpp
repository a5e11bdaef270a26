#pragma once
// A parameter list varied from a complete one, for case tables that change
// one or two parameters of a request that would otherwise pass.

#include "error/error.hpp"

namespace vorn::test::support {

// `base` with each of `extra`'s pairs in turn: a name already present takes
// the new value (at every occurrence), a new name goes at the end.
inline Params with_overrides(Params base, const Params& extra) {
    for (const auto& [name, value] : extra) {
        bool replaced = false;
        for (auto& [n, v] : base) {
            if (n == name) {
                v = value;
                replaced = true;
            }
        }
        if (!replaced) base.emplace_back(name, value);
    }
    return base;
}

}  // namespace vorn::test::support
