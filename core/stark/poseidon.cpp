#include "stark/poseidon.hpp"

namespace vorn::stark {
namespace {

constexpr int kFullRounds = 8;
constexpr int kPartialRounds = 83;
constexpr int kRounds = kFullRounds + kPartialRounds;

constexpr Limbs kRoundConstantLimbs[kRounds][3] = {
#include "stark/poseidon_constants.inc"
};

struct RoundConstants {
    Felt c[kRounds][3];
};

constexpr RoundConstants make_round_constants() {
    RoundConstants out{};
    for (int i = 0; i < kRounds; ++i)
        for (int j = 0; j < 3; ++j) out.c[i][j] = Felt::from_canonical(kRoundConstantLimbs[i][j]);
    return out;
}

constexpr RoundConstants kRoundConstants = make_round_constants();

inline Felt cube(const Felt& x) noexcept { return x.square() * x; }

// The MDS matrix [[3,1,1],[1,-1,1],[1,1,-2]] with additions only.
inline void mix(PoseidonState& s) noexcept {
    const Felt t = s[0] + s[1] + s[2];
    const Felt s0 = t + s[0] + s[0];
    const Felt s1 = t - s[1] - s[1];
    const Felt s2 = t - s[2] - s[2] - s[2];
    s = {s0, s1, s2};
}

inline void full_round(PoseidonState& s, int r) noexcept {
    for (int j = 0; j < 3; ++j) s[j] = cube(s[j] + kRoundConstants.c[r][j]);
    mix(s);
}

// The same round and mix as above, ordered so that the chain from one
// round's cube to the next is as short as it can be: the sums of the two
// lanes that skip the S-box are formed beside the cube.
inline void partial_round(PoseidonState& s, int r) noexcept {
    const Felt a = s[0] + kRoundConstants.c[r][0];
    const Felt b = s[1] + kRoundConstants.c[r][1];
    const Felt z = cube(s[2] + kRoundConstants.c[r][2]);
    const Felt u = a + b;
    s[0] = (u + a + a) + z;
    s[1] = (u - b - b) + z;
    s[2] = (u - z) - z;
}

}  // namespace

void hades_permutation(PoseidonState& state) noexcept {
    int r = 0;
    for (int i = 0; i < kFullRounds / 2; ++i) full_round(state, r++);
    for (int i = 0; i < kPartialRounds; ++i) partial_round(state, r++);
    for (int i = 0; i < kFullRounds / 2; ++i) full_round(state, r++);
}

Felt poseidon_hash(const Felt& x, const Felt& y) noexcept {
    PoseidonState s{x, y, Felt::from_u64(2)};
    hades_permutation(s);
    return s[0];
}

Felt poseidon_hash_many(std::span<const Felt> values) noexcept {
    PoseidonHasher h;
    for (const Felt& v : values) h.update(v);
    return h.finalize();
}

void PoseidonHasher::update(const Felt& value) noexcept {
    if (!has_pending_) {
        pending_ = value;
        has_pending_ = true;
        return;
    }
    state_[0] += pending_;
    state_[1] += value;
    hades_permutation(state_);
    has_pending_ = false;
}

Felt PoseidonHasher::finalize() const noexcept {
    PoseidonState s = state_;
    if (has_pending_) {
        s[0] += pending_;
        s[1] += Felt::from_u64(1);
    } else {
        s[0] += Felt::from_u64(1);
    }
    hades_permutation(s);
    return s[0];
}

}  // namespace vorn::stark
