#pragma once
// Starknet's Poseidon hash over the Stark field: the Hades permutation of
// width 3 (x^3 S-box, 4 + 83 + 4 rounds, MDS matrix [[3,1,1],[1,-1,1],[1,1,-2]]
// and the published round constants) in a sponge of rate 2 and capacity 1.

#include <array>
#include <span>

#include "stark/field.hpp"

namespace vorn::stark {

using PoseidonState = std::array<Felt, 3>;

void hades_permutation(PoseidonState& state) noexcept;

// The hash of two elements: the first lane of the permutation of (x, y, 2).
Felt poseidon_hash(const Felt& x, const Felt& y) noexcept;

// The hash of a sequence of any length: the sequence followed by 1 and, when
// that leaves an odd count, by 0, absorbed two at a time into lanes 0 and 1
// of a zero state, each pair followed by the permutation; the result is the
// first lane.
Felt poseidon_hash_many(std::span<const Felt> values) noexcept;

// The same hash absorbed one element at a time.
class PoseidonHasher {
public:
    void update(const Felt& value) noexcept;
    // The hash of everything absorbed so far; the hasher is left as it was.
    Felt finalize() const noexcept;

private:
    PoseidonState state_{};
    Felt pending_{};
    bool has_pending_ = false;
};

}  // namespace vorn::stark
