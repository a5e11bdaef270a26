/*
 * Implements a sign-magnitude integer on 64-bit limbs stored least significant first, using small
 * helpers that work on bare magnitudes with 128-bit intermediates so that no carry is lost. Every
 * result that can end in high zero limbs goes through trim, which also clears the sign of zero;
 * the defaulted operator== and the ordering rely on that single form. Decimal text comes in and
 * goes out through chunks of 10^19, the largest power of ten that fits in one limb.
 */
#include "decimal/big_int.hpp"

#include <algorithm>

namespace vorn::decimal {

namespace {

using u128 = unsigned __int128;
using Limbs = std::vector<std::uint64_t>;

constexpr std::uint64_t kChunk = 10000000000000000000ULL;  // 10^19, the largest power of ten in a limb
constexpr std::uint32_t kChunkDigits = 19;

// Exact only for n up to 19, because 10^20 no longer fits in 64 bits; every caller here passes at
// most kChunkDigits.
constexpr std::uint64_t small_pow10(std::uint32_t n) noexcept {
    std::uint64_t v = 1;
    for (std::uint32_t i = 0; i < n; ++i) v *= 10;
    return v;
}

Limbs add_magnitudes(const Limbs& a, const Limbs& b) {
    const Limbs& big = a.size() >= b.size() ? a : b;
    const Limbs& small = a.size() >= b.size() ? b : a;
    // One spare limb holds the final carry. It may stay zero, and operator+ trims it away.
    Limbs out(big.size() + 1);
    u128 carry = 0;
    for (std::size_t i = 0; i < big.size(); ++i) {
        carry += static_cast<u128>(big[i]) + (i < small.size() ? small[i] : 0);
        out[i] = static_cast<std::uint64_t>(carry);
        carry >>= 64;
    }
    out[big.size()] = static_cast<std::uint64_t>(carry);
    return out;
}

// a - b for |a| >= |b|.
Limbs sub_magnitudes(const Limbs& a, const Limbs& b) {
    Limbs out(a.size());
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The u128 subtraction wraps when it goes below zero, so the low 64 bits are the limb and
        // bit 64 is the borrow: a[i]=0, b[i]=1 gives a limb of all ones and a borrow of 1. High
        // zero limbs are left for the caller's trim.
        const u128 d = static_cast<u128>(a[i]) - (i < b.size() ? b[i] : 0) - borrow;
        out[i] = static_cast<std::uint64_t>(d);
        borrow = static_cast<std::uint64_t>(d >> 64) & 1;
    }
    return out;
}

// In place: mag = mag * m + add.
void mul_add_small(Limbs& mag, std::uint64_t m, std::uint64_t add) {
    u128 carry = add;
    for (auto& limb : mag) {
        // limb*m + carry stays below 2^128, so the carry out of each limb fits in 64 bits. An
        // empty mag with a non-zero add becomes the single limb add.
        carry += static_cast<u128>(limb) * m;
        limb = static_cast<std::uint64_t>(carry);
        carry >>= 64;
    }
    if (carry) mag.push_back(static_cast<std::uint64_t>(carry));
}

// In place: mag = mag / d; returns the remainder.
std::uint64_t div_small(Limbs& mag, std::uint64_t d) {
    u128 rem = 0;
    for (std::size_t i = mag.size(); i-- > 0;) {
        // Works from the top limb down. rem < d, so cur < d*2^64 and each quotient limb fits in 64
        // bits.
        const u128 cur = (rem << 64) | mag[i];
        mag[i] = static_cast<std::uint64_t>(cur / d);
        rem = cur % d;
    }
    while (!mag.empty() && mag.back() == 0) mag.pop_back();
    return static_cast<std::uint64_t>(rem);
}

}  // namespace

void BigInt::trim() noexcept {
    while (!mag_.empty() && mag_.back() == 0) mag_.pop_back();
    // Keeps zero unsigned, so that -0 and 0 compare equal under the defaulted operator==.
    if (mag_.empty()) negative_ = false;
}

BigInt BigInt::from_u64(std::uint64_t v) {
    BigInt out;
    if (v) out.mag_.push_back(v);
    return out;
}

BigInt BigInt::from_i64(std::int64_t v) {
    // Negating in unsigned arithmetic also covers INT64_MIN, whose magnitude 2^63 has no positive
    // int64.
    BigInt out = from_u64(v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v));
    out.negative_ = v < 0;
    return out;
}

BigInt BigInt::from_digits(std::string_view digits) {
    BigInt out;
    // Leading digits first, up to 19 at a time.
    std::size_t first = digits.size() % kChunkDigits;
    // The first chunk takes the leftover digits so that every later one is exactly 19 long: 21
    // digits read as 2, then 19, each step doing mag = mag*10^take + chunk. Leading zeros are
    // removed by the final trim.
    if (first == 0) first = kChunkDigits;
    for (std::size_t at = 0; at < digits.size();) {
        const std::size_t take = at == 0 ? std::min(first, digits.size()) : kChunkDigits;
        std::uint64_t chunk = 0;
        for (std::size_t i = at; i < at + take; ++i) chunk = chunk * 10 + static_cast<std::uint64_t>(digits[i] - '0');
        mul_add_small(out.mag_, small_pow10(static_cast<std::uint32_t>(take)), chunk);
        at += take;
    }
    out.trim();
    return out;
}

BigInt BigInt::pow10(std::uint32_t n) {
    BigInt out = from_u64(1);
    // For n=40: two multiplications by 10^19, then one by 10^2.
    for (; n >= kChunkDigits; n -= kChunkDigits) mul_add_small(out.mag_, kChunk, 0);
    if (n) mul_add_small(out.mag_, small_pow10(n), 0);
    return out;
}

BigInt BigInt::operator-() const {
    BigInt out = *this;
    // Zero stays unsigned.
    if (!out.is_zero()) out.negative_ = !negative_;
    return out;
}

int BigInt::compare_magnitude(const Limbs& a, const Limbs& b) noexcept {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

BigInt operator+(const BigInt& a, const BigInt& b) {
    BigInt out;
    if (a.negative_ == b.negative_) {
        out.mag_ = add_magnitudes(a.mag_, b.mag_);
        out.negative_ = a.negative_;
    } else if (BigInt::compare_magnitude(a.mag_, b.mag_) >= 0) {
        out.mag_ = sub_magnitudes(a.mag_, b.mag_);
        out.negative_ = a.negative_;
    } else {
        out.mag_ = sub_magnitudes(b.mag_, a.mag_);
        out.negative_ = b.negative_;
    }
    out.trim();
    return out;
}

BigInt operator*(const BigInt& a, const BigInt& b) {
    BigInt out;
    if (a.is_zero() || b.is_zero()) return out;
    out.mag_.assign(a.mag_.size() + b.mag_.size(), 0);
    for (std::size_t i = 0; i < a.mag_.size(); ++i) {
        u128 carry = 0;
        for (std::size_t j = 0; j < b.mag_.size(); ++j) {
            carry += static_cast<u128>(a.mag_[i]) * b.mag_[j] + out.mag_[i + j];
            out.mag_[i + j] = static_cast<std::uint64_t>(carry);
            carry >>= 64;
        }
        // Row i writes positions i through i+b.size(). No earlier row reached i+b.size(), so the
        // carry is stored rather than added.
        out.mag_[i + b.mag_.size()] = static_cast<std::uint64_t>(carry);
    }
    out.negative_ = a.negative_ != b.negative_;
    out.trim();
    return out;
}

BigInt BigInt::mul_u64(std::uint64_t m) const {
    BigInt out = *this;
    mul_add_small(out.mag_, m, 0);
    // m = 0 leaves zero limbs, which trim removes, resetting the sign.
    out.trim();
    return out;
}

BigInt::Division BigInt::div_pow10(std::uint32_t n) const {
    // floor(floor(a / b) / c) = floor(a / (b * c)) for the magnitude, so the
    // power of ten is taken off one limb-sized piece at a time.
    Division out;
    out.quotient = *this;
    Limbs& mag = out.quotient.mag_;
    // Stops early once the magnitude is zero, since any remaining power of ten cannot change it.
    // The sign is kept, so -25 by 10^1 gives -2 with exact false, which is truncation toward zero.
    for (; n > 0 && !mag.empty();) {
        const std::uint32_t step = std::min(n, kChunkDigits);
        if (div_small(mag, small_pow10(step)) != 0) out.exact = false;
        n -= step;
    }
    out.quotient.trim();
    return out;
}

std::strong_ordering operator<=>(const BigInt& a, const BigInt& b) noexcept {
    if (a.negative_ != b.negative_) return a.negative_ ? std::strong_ordering::less : std::strong_ordering::greater;
    int c = BigInt::compare_magnitude(a.mag_, b.mag_);
    // For two negatives the larger magnitude is the smaller value.
    if (a.negative_) c = -c;
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

std::optional<std::int64_t> BigInt::to_i64() const noexcept {
    if (mag_.empty()) return 0;
    if (mag_.size() > 1) return std::nullopt;
    const std::uint64_t m = mag_[0];
    if (negative_) {
        // A negative value may reach 2^63, the magnitude of INT64_MIN; 0 - m is then converted
        // back modulo 2^64.
        if (m > (std::uint64_t{1} << 63)) return std::nullopt;
        return static_cast<std::int64_t>(0 - m);
    }
    if (m > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(m);
}

std::optional<std::uint64_t> BigInt::to_u64() const noexcept {
    if (negative_ || mag_.size() > 1) return std::nullopt;
    return mag_.empty() ? 0 : mag_[0];
}

std::string BigInt::magnitude_digits() const {
    if (mag_.empty()) return "0";
    Limbs work = mag_;
    std::vector<std::uint64_t> chunks;  // base 10^19, least significant first
    while (!work.empty()) chunks.push_back(div_small(work, kChunk));
    std::string out = std::to_string(chunks.back());
    for (std::size_t i = chunks.size() - 1; i-- > 0;) {
        const std::string part = std::to_string(chunks[i]);
        // Every chunk but the most significant is zero-padded to 19 digits: 10^19 gives chunks {0,
        // 1}, so "1" followed by nineteen zeros.
        out.append(kChunkDigits - part.size(), '0');
        out += part;
    }
    return out;
}

std::string BigInt::to_string() const { return negative_ ? "-" + magnitude_digits() : magnitude_digits(); }

}  // namespace vorn::decimal
