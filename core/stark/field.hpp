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
        f.m_ = detail::mont_mul<detail::kP>(v, detail::kP.r2);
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
    constexpr Limbs to_limbs() const noexcept { return detail::mont_mul<detail::kP>(m_, Limbs{1, 0, 0, 0}); }
    std::array<std::uint8_t, 32> to_bytes_be() const noexcept;
    // "0x" and lowercase digits without leading zeros ("0x0" for zero).
    std::string to_hex() const;
    // Decimal digits without leading zeros.
    std::string to_decimal() const;

    constexpr bool is_zero() const noexcept { return (m_[0] | m_[1] | m_[2] | m_[3]) == 0; }

    friend constexpr Felt operator+(const Felt& a, const Felt& b) noexcept {
        return raw(detail::add_mod(a.m_, b.m_, detail::kP.m));
    }
    friend constexpr Felt operator-(const Felt& a, const Felt& b) noexcept {
        return raw(detail::sub_mod(a.m_, b.m_, detail::kP.m));
    }
    friend constexpr Felt operator*(const Felt& a, const Felt& b) noexcept {
        return raw(detail::mont_mul<detail::kP>(a.m_, b.m_));
    }
    constexpr Felt operator-() const noexcept { return Felt{} - *this; }
    Felt& operator+=(const Felt& b) noexcept { return *this = *this + b; }
    Felt& operator-=(const Felt& b) noexcept { return *this = *this - b; }
    Felt& operator*=(const Felt& b) noexcept { return *this = *this * b; }
    constexpr Felt square() const noexcept { return *this * *this; }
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
