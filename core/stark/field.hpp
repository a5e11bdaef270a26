#pragma once
// The Stark prime field, p = 2^251 + 17 * 2^192 + 1, as Starknet defines it,
// and the arithmetic modulo the order n of the Stark curve's generator that
// its signatures need. Values are four 64-bit limbs held in Montgomery form;
// nothing allocates, and the arithmetic does not branch on the values, since
// private keys and nonces pass through it.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

#include "error/error.hpp"

namespace vorn::stark {

// A 256-bit unsigned integer, least significant limb first.
using Limbs = std::array<std::uint64_t, 4>;

namespace detail {

using u128 = unsigned __int128;

// All-ones when cond is true, else zero.
constexpr std::uint64_t mask_if(bool cond) noexcept { return 0 - static_cast<std::uint64_t>(cond); }

// a + b and the carry out.
constexpr Limbs add_limbs(const Limbs& a, const Limbs& b, std::uint64_t& carry) noexcept {
    Limbs out{};
    u128 c = 0;
    for (int i = 0; i < 4; ++i) {
        c += static_cast<u128>(a[i]) + b[i];
        out[i] = static_cast<std::uint64_t>(c);
        c >>= 64;
    }
    carry = static_cast<std::uint64_t>(c);
    return out;
}

// a - b and the borrow out (1 when a < b).
constexpr Limbs sub_limbs(const Limbs& a, const Limbs& b, std::uint64_t& borrow) noexcept {
    Limbs out{};
    std::uint64_t br = 0;
    for (int i = 0; i < 4; ++i) {
        const u128 d = static_cast<u128>(a[i]) - b[i] - br;
        out[i] = static_cast<std::uint64_t>(d);
        br = static_cast<std::uint64_t>(d >> 64) & 1;
    }
    borrow = br;
    return out;
}

constexpr Limbs select(std::uint64_t mask, const Limbs& if_set, const Limbs& if_clear) noexcept {
    return {(if_set[0] & mask) | (if_clear[0] & ~mask), (if_set[1] & mask) | (if_clear[1] & ~mask),
            (if_set[2] & mask) | (if_clear[2] & ~mask), (if_set[3] & mask) | (if_clear[3] & ~mask)};
}

// a < b, without branching on the values.
constexpr bool less_than(const Limbs& a, const Limbs& b) noexcept {
    std::uint64_t borrow = 0;
    (void)sub_limbs(a, b, borrow);
    return borrow != 0;
}

// A modulus below 2^252 with what Montgomery multiplication needs.
struct Modulus {
    Limbs m;
    std::uint64_t inv;  // -m^-1 mod 2^64
    Limbs r2;           // 2^512 mod m
    Limbs one;          // 2^256 mod m, the Montgomery form of 1
};

constexpr Limbs reduce_once(const Limbs& a, const Limbs& m) noexcept {
    std::uint64_t borrow = 0;
    const Limbs d = sub_limbs(a, m, borrow);
    return select(mask_if(borrow == 0), d, a);
}

constexpr Limbs add_mod(const Limbs& a, const Limbs& b, const Limbs& m) noexcept {
    std::uint64_t carry = 0;  // never set: both inputs are below m < 2^252
    return reduce_once(add_limbs(a, b, carry), m);
}

constexpr Limbs sub_mod(const Limbs& a, const Limbs& b, const Limbs& m) noexcept {
    std::uint64_t borrow = 0, carry = 0;
    const Limbs d = sub_limbs(a, b, borrow);
    return select(mask_if(borrow != 0), add_limbs(d, m, carry), d);
}

constexpr Modulus make_modulus(const Limbs& m) noexcept {
    Modulus out{m, 0, {}, {}};
    std::uint64_t x = 1;  // Newton's iteration for m[0]^-1 mod 2^64
    for (int i = 0; i < 6; ++i) x *= 2 - m[0] * x;
    out.inv = 0 - x;
    Limbs v{1, 0, 0, 0};
    for (int i = 0; i < 512; ++i) {
        v = add_mod(v, v, m);
        if (i == 255) out.one = v;
    }
    out.r2 = v;
    return out;
}

// a * b / 2^256 mod m for a, b below m (coarsely integrated operand scanning).
template <const Modulus& M>
constexpr Limbs mont_mul(const Limbs& a, const Limbs& b) noexcept {
    std::uint64_t t[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        u128 c = 0;
        for (int j = 0; j < 4; ++j) {
            c += static_cast<u128>(a[j]) * b[i] + t[j];
            t[j] = static_cast<std::uint64_t>(c);
            c >>= 64;
        }
        c += t[4];
        t[4] = static_cast<std::uint64_t>(c);
        t[5] = static_cast<std::uint64_t>(c >> 64);

        const std::uint64_t q = t[0] * M.inv;
        c = static_cast<u128>(q) * M.m[0] + t[0];
        c >>= 64;
        for (int j = 1; j < 4; ++j) {
            c += static_cast<u128>(q) * M.m[j] + t[j];
            t[j - 1] = static_cast<std::uint64_t>(c);
            c >>= 64;
        }
        c += t[4];
        t[3] = static_cast<std::uint64_t>(c);
        t[4] = t[5] + static_cast<std::uint64_t>(c >> 64);
    }
    // The result is below 2m < 2^253, so t[4] is zero here.
    return reduce_once({t[0], t[1], t[2], t[3]}, M.m);
}

// Limb steps for the run-time paths: a + b * c + carry, a + b + carry and
// a - b - borrow, each leaving the new carry or borrow.
inline std::uint64_t mac(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t& carry) noexcept {
    const u128 r = static_cast<u128>(b) * c + a + carry;
    carry = static_cast<std::uint64_t>(r >> 64);
    return static_cast<std::uint64_t>(r);
}
// `carry` and `borrow` are 0 or 1 here.
#if defined(__x86_64__)
inline std::uint64_t adc(std::uint64_t a, std::uint64_t b, std::uint64_t& carry) noexcept {
    unsigned long long out;
    carry = _addcarry_u64(static_cast<unsigned char>(carry), a, b, &out);
    return out;
}
inline std::uint64_t sbb(std::uint64_t a, std::uint64_t b, std::uint64_t& borrow) noexcept {
    unsigned long long out;
    borrow = _subborrow_u64(static_cast<unsigned char>(borrow), a, b, &out);
    return out;
}
#else
inline std::uint64_t adc(std::uint64_t a, std::uint64_t b, std::uint64_t& carry) noexcept {
    const u128 r = static_cast<u128>(a) + b + carry;
    carry = static_cast<std::uint64_t>(r >> 64);
    return static_cast<std::uint64_t>(r);
}
inline std::uint64_t sbb(std::uint64_t a, std::uint64_t b, std::uint64_t& borrow) noexcept {
    const u128 r = static_cast<u128>(a) - b - borrow;
    borrow = static_cast<std::uint64_t>(r >> 64) & 1;
    return static_cast<std::uint64_t>(r);
}
#endif

// Montgomery reduction modulo p of the 512-bit t0..t7 (below p * 2^256).
// p = 1 + c * 2^192, so p^-1 = 1 mod 2^192 and the reduction takes two
// steps: q = -t mod 2^192 clears limbs 0..2 (t + q carries out exactly when
// they are not all zero) and adds q * c at limb 3; then q = -t3 clears limb 3
// and adds q * c at limb 6. The result, t4..t7, is below 2p and is brought
// below p by one conditional subtraction.
template <const Modulus& M>
inline Limbs redc_p(std::uint64_t t0, std::uint64_t t1, std::uint64_t t2, std::uint64_t t3, std::uint64_t t4,
                    std::uint64_t t5, std::uint64_t t6, std::uint64_t t7) noexcept {
    constexpr std::uint64_t c3 = M.m[3];
    std::uint64_t br = 0;
    const std::uint64_t q0 = sbb(0, t0, br), q1 = sbb(0, t1, br), q2 = sbb(0, t2, br);
    std::uint64_t bit = (t0 | t1 | t2) != 0;
    // q * c, four limbs.
    const u128 p0 = static_cast<u128>(q0) * c3, p1 = static_cast<u128>(q1) * c3, p2 = static_cast<u128>(q2) * c3;
    std::uint64_t k = 0;
    const std::uint64_t r0 = static_cast<std::uint64_t>(p0);
    const std::uint64_t r1 = adc(static_cast<std::uint64_t>(p0 >> 64), static_cast<std::uint64_t>(p1), k);
    const std::uint64_t r2 = adc(static_cast<std::uint64_t>(p1 >> 64), static_cast<std::uint64_t>(p2), k);
    const std::uint64_t r3 = static_cast<std::uint64_t>(p2 >> 64) + k;  // q * c < 2^252: no carry out
    k = 0;
    t3 = adc(t3, bit, k);
    t4 = adc(t4, 0, k);
    t5 = adc(t5, 0, k);
    t6 = adc(t6, 0, k);
    t7 += k;
    k = 0;
    t3 = adc(t3, r0, k);
    t4 = adc(t4, r1, k);
    t5 = adc(t5, r2, k);
    t6 = adc(t6, r3, k);
    t7 += k;

    const std::uint64_t q = 0 - t3;
    bit = t3 != 0;
    const u128 pq = static_cast<u128>(q) * c3;
    k = 0;
    t4 = adc(t4, bit, k);
    t5 = adc(t5, 0, k);
    t6 = adc(t6, static_cast<std::uint64_t>(pq), k);
    t7 = t7 + static_cast<std::uint64_t>(pq >> 64) + k;

    br = 0;
    const std::uint64_t d0 = sbb(t4, 1, br);
    const std::uint64_t d1 = sbb(t5, 0, br);
    const std::uint64_t d2 = sbb(t6, 0, br);
    const std::uint64_t d3 = sbb(t7, c3, br);
    const std::uint64_t keep = 0 - br;  // all ones when the result is below p
    return {(t4 & keep) | (d0 & ~keep), (t5 & keep) | (d1 & ~keep), (t6 & keep) | (d2 & ~keep),
            (t7 & keep) | (d3 & ~keep)};
}

// Montgomery multiplication modulo p.
template <const Modulus& M>
constexpr Limbs mont_mul_p(const Limbs& a, const Limbs& b) noexcept {
    if consteval {
        return mont_mul<M>(a, b);
    } else {
        std::uint64_t c = 0, t0, t1, t2, t3, t4, t5, t6, t7;
        t0 = mac(0, a[0], b[0], c);
        t1 = mac(0, a[1], b[0], c);
        t2 = mac(0, a[2], b[0], c);
        t3 = mac(0, a[3], b[0], c);
        t4 = c;
        c = 0;
        t1 = mac(t1, a[0], b[1], c);
        t2 = mac(t2, a[1], b[1], c);
        t3 = mac(t3, a[2], b[1], c);
        t4 = mac(t4, a[3], b[1], c);
        t5 = c;
        c = 0;
        t2 = mac(t2, a[0], b[2], c);
        t3 = mac(t3, a[1], b[2], c);
        t4 = mac(t4, a[2], b[2], c);
        t5 = mac(t5, a[3], b[2], c);
        t6 = c;
        c = 0;
        t3 = mac(t3, a[0], b[3], c);
        t4 = mac(t4, a[1], b[3], c);
        t5 = mac(t5, a[2], b[3], c);
        t6 = mac(t6, a[3], b[3], c);
        t7 = c;
        return redc_p<M>(t0, t1, t2, t3, t4, t5, t6, t7);
    }
}

// Montgomery squaring modulo p: the cross products once, doubled.
template <const Modulus& M>
constexpr Limbs mont_sqr_p(const Limbs& a) noexcept {
    if consteval {
        return mont_mul<M>(a, a);
    } else {
        std::uint64_t c = 0, t1, t2, t3, t4, t5, t6, t7;
        t1 = mac(0, a[0], a[1], c);
        t2 = mac(0, a[0], a[2], c);
        t3 = mac(0, a[0], a[3], c);
        t4 = c;
        c = 0;
        t3 = mac(t3, a[1], a[2], c);
        t4 = mac(t4, a[1], a[3], c);
        t5 = c;
        c = 0;
        t5 = mac(t5, a[2], a[3], c);
        t6 = c;
        t7 = t6 >> 63;
        t6 = (t6 << 1) | (t5 >> 63);
        t5 = (t5 << 1) | (t4 >> 63);
        t4 = (t4 << 1) | (t3 >> 63);
        t3 = (t3 << 1) | (t2 >> 63);
        t2 = (t2 << 1) | (t1 >> 63);
        t1 <<= 1;
        u128 sq = static_cast<u128>(a[0]) * a[0];
        const std::uint64_t t0 = static_cast<std::uint64_t>(sq);
        std::uint64_t bit = 0;
        t1 = adc(t1, static_cast<std::uint64_t>(sq >> 64), bit);
        sq = static_cast<u128>(a[1]) * a[1];
        t2 = adc(t2, static_cast<std::uint64_t>(sq), bit);
        t3 = adc(t3, static_cast<std::uint64_t>(sq >> 64), bit);
        sq = static_cast<u128>(a[2]) * a[2];
        t4 = adc(t4, static_cast<std::uint64_t>(sq), bit);
        t5 = adc(t5, static_cast<std::uint64_t>(sq >> 64), bit);
        sq = static_cast<u128>(a[3]) * a[3];
        t6 = adc(t6, static_cast<std::uint64_t>(sq), bit);
        t7 = adc(t7, static_cast<std::uint64_t>(sq >> 64), bit);
        return redc_p<M>(t0, t1, t2, t3, t4, t5, t6, t7);
    }
}

// a + b and a - b modulo p for a, b below p.
template <const Modulus& M>
constexpr Limbs add_mod_p(const Limbs& a, const Limbs& b) noexcept {
    if consteval {
        return add_mod(a, b, M.m);
    } else {
        std::uint64_t c = 0;  // never set: a + b < 2p < 2^253
        const std::uint64_t s0 = adc(a[0], b[0], c), s1 = adc(a[1], b[1], c), s2 = adc(a[2], b[2], c),
                            s3 = adc(a[3], b[3], c);
        std::uint64_t br = 0;
        const std::uint64_t d0 = sbb(s0, M.m[0], br), d1 = sbb(s1, M.m[1], br), d2 = sbb(s2, M.m[2], br),
                            d3 = sbb(s3, M.m[3], br);
        const std::uint64_t keep = 0 - br;
        return {(s0 & keep) | (d0 & ~keep), (s1 & keep) | (d1 & ~keep), (s2 & keep) | (d2 & ~keep),
                (s3 & keep) | (d3 & ~keep)};
    }
}

template <const Modulus& M>
constexpr Limbs sub_mod_p(const Limbs& a, const Limbs& b) noexcept {
    if consteval {
        return sub_mod(a, b, M.m);
    } else {
        std::uint64_t br = 0;
        const std::uint64_t d0 = sbb(a[0], b[0], br), d1 = sbb(a[1], b[1], br), d2 = sbb(a[2], b[2], br),
                            d3 = sbb(a[3], b[3], br);
        const std::uint64_t back = 0 - br;  // add m back after a borrow
        std::uint64_t c = 0;
        const std::uint64_t s0 = adc(d0, M.m[0] & back, c), s1 = adc(d1, M.m[1] & back, c),
                            s2 = adc(d2, M.m[2] & back, c), s3 = adc(d3, M.m[3] & back, c);
        return {s0, s1, s2, s3};
    }
}

inline constexpr Modulus kP = make_modulus({0x0000000000000001, 0x0000000000000000, 0x0000000000000000, 0x0800000000000011});
inline constexpr Modulus kN = make_modulus({0x1e66a241adc64d2f, 0xb781126dcae7b232, 0xffffffffffffffff, 0x0800000000000010});

}  // namespace detail

// An element of the Stark prime field.
class Felt {
public:
    constexpr Felt() noexcept = default;

    static constexpr Felt from_u64(std::uint64_t v) noexcept { return from_canonical({v, 0, 0, 0}); }
    // The field negation p - |v| for a negative v.
    static constexpr Felt from_i64(std::int64_t v) noexcept {
        const std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        const Felt f = from_u64(magnitude);
        return v < 0 ? -f : f;
    }
    // A value the caller knows to be below p.
    static constexpr Felt from_canonical(const Limbs& v) noexcept {
        Felt f;
        f.m_ = detail::mont_mul_p<detail::kP>(v, detail::kP.r2);
        return f;
    }
    // 32 bytes read as a big-endian number, which must be below p; fails
    // with "failed to create Felt from bytes: representative out of range".
    static Result<Felt> from_bytes_be(std::span<const std::uint8_t, 32> bytes);
    // An optional "0x" prefix (lowercase x; taken as a prefix only when
    // digits follow it), then 1 to 64 hexadecimal digits of either case whose
    // value is below p. The reasons are "failed to create Felt from string: "
    // followed by "empty string", "invalid hex string", "hex string too big"
    // or "representative out of range"; they never quote the text.
    static Result<Felt> from_hex(std::string_view text);

    // The integer value, least significant limb first.
    constexpr Limbs to_limbs() const noexcept { return detail::mont_mul_p<detail::kP>(m_, Limbs{1, 0, 0, 0}); }
    std::array<std::uint8_t, 32> to_bytes_be() const noexcept;
    // "0x" and lowercase digits without leading zeros ("0x0" for zero).
    std::string to_hex() const;
    // Decimal digits without leading zeros.
    std::string to_decimal() const;

    constexpr bool is_zero() const noexcept { return (m_[0] | m_[1] | m_[2] | m_[3]) == 0; }

    friend constexpr Felt operator+(const Felt& a, const Felt& b) noexcept {
        return raw(detail::add_mod_p<detail::kP>(a.m_, b.m_));
    }
    friend constexpr Felt operator-(const Felt& a, const Felt& b) noexcept {
        return raw(detail::sub_mod_p<detail::kP>(a.m_, b.m_));
    }
    friend constexpr Felt operator*(const Felt& a, const Felt& b) noexcept {
        return raw(detail::mont_mul_p<detail::kP>(a.m_, b.m_));
    }
    constexpr Felt operator-() const noexcept { return Felt{} - *this; }
    Felt& operator+=(const Felt& b) noexcept { return *this = *this + b; }
    Felt& operator-=(const Felt& b) noexcept { return *this = *this - b; }
    Felt& operator*=(const Felt& b) noexcept { return *this = *this * b; }
    constexpr Felt square() const noexcept { return raw(detail::mont_sqr_p<detail::kP>(m_)); }
    // a^(p-2); zero maps to zero.
    Felt inverse() const noexcept;

    // a where the mask is all ones, b where it is zero, without a branch.
    static constexpr Felt select(std::uint64_t mask, const Felt& a, const Felt& b) noexcept {
        return raw(detail::select(mask, a.m_, b.m_));
    }

    // Values are held canonically, so equal elements have equal limbs.
    friend constexpr bool operator==(const Felt& a, const Felt& b) noexcept = default;

private:
    static constexpr Felt raw(const Limbs& m) noexcept {
        Felt f;
        f.m_ = m;
        return f;
    }
    Limbs m_{};  // Montgomery form: value * 2^256 mod p
};

// The order n of the curve's generator.
inline constexpr Limbs kCurveOrder = detail::kN.m;

// A residue modulo the curve order n, in Montgomery form.
class Scalar {
public:
    constexpr Scalar() noexcept = default;
    // A value the caller knows to be below n.
    static constexpr Scalar from_canonical(const Limbs& v) noexcept {
        Scalar s;
        s.m_ = detail::mont_mul<detail::kN>(v, detail::kN.r2);
        return s;
    }
    constexpr Limbs to_limbs() const noexcept { return detail::mont_mul<detail::kN>(m_, Limbs{1, 0, 0, 0}); }
    constexpr bool is_zero() const noexcept { return (m_[0] | m_[1] | m_[2] | m_[3]) == 0; }

    friend constexpr Scalar operator+(const Scalar& a, const Scalar& b) noexcept {
        Scalar s;
        s.m_ = detail::add_mod(a.m_, b.m_, detail::kN.m);
        return s;
    }
    friend constexpr Scalar operator*(const Scalar& a, const Scalar& b) noexcept {
        Scalar s;
        s.m_ = detail::mont_mul<detail::kN>(a.m_, b.m_);
        return s;
    }
    // a^(n-2); zero maps to zero.
    Scalar inverse() const noexcept;

    friend constexpr bool operator==(const Scalar& a, const Scalar& b) noexcept = default;

private:
    Limbs m_{};
};

}  // namespace vorn::stark
