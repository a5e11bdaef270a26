#include "stark/field.hpp"

#include <algorithm>

namespace vorn::stark {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::string_view kFromString = "failed to create Felt from string: ";

int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// base^e for a public exponent e, by square-and-multiply from the top bit.
// The exponent is fixed, so the sequence of operations does not depend on
// the base.
template <class T>
T pow_public(const T& base, const T& one, const Limbs& e) noexcept {
    T acc = one;
    for (int bit = 255; bit >= 0; --bit) {
        acc = acc * acc;
        if ((e[bit / 64] >> (bit % 64)) & 1) acc = acc * base;
    }
    return acc;
}

constexpr Limbs minus_two(const Limbs& m) noexcept {
    std::uint64_t borrow = 0;
    return detail::sub_limbs(m, Limbs{2, 0, 0, 0}, borrow);
}

}  // namespace

Result<Felt> Felt::from_bytes_be(std::span<const std::uint8_t, 32> bytes) {
    Limbs v{};
    for (int i = 0; i < 32; ++i) v[3 - i / 8] = (v[3 - i / 8] << 8) | bytes[static_cast<std::size_t>(i)];
    if (!detail::less_than(v, detail::kP.m)) {
        return fail_message("failed to create Felt from bytes: representative out of range");
    }
    return from_canonical(v);
}

Result<Felt> Felt::from_hex(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && text[1] == 'x') text.remove_prefix(2);
    if (text.empty()) return fail_message(std::string(kFromString) + "empty string");
    if (!std::all_of(text.begin(), text.end(), [](char c) { return hex_value(c) >= 0; })) {
        return fail_message(std::string(kFromString) + "invalid hex string");
    }
    if (text.size() > 64) return fail_message(std::string(kFromString) + "hex string too big");
    Limbs v{};
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t nibble = text.size() - 1 - i;  // position from the least significant digit
        v[nibble / 16] |= static_cast<std::uint64_t>(hex_value(text[i])) << (4 * (nibble % 16));
    }
    if (!detail::less_than(v, detail::kP.m)) return fail_message(std::string(kFromString) + "representative out of range");
    return from_canonical(v);
}

std::array<std::uint8_t, 32> Felt::to_bytes_be() const noexcept {
    const Limbs v = to_limbs();
    std::array<std::uint8_t, 32> out{};
    for (int i = 0; i < 32; ++i) out[static_cast<std::size_t>(31 - i)] = static_cast<std::uint8_t>(v[i / 8] >> (8 * (i % 8)));
    return out;
}

std::string Felt::to_hex() const {
    const Limbs v = to_limbs();
    std::string digits;
    for (int i = 63; i >= 0; --i) {
        const unsigned d = static_cast<unsigned>(v[i / 16] >> (4 * (i % 16))) & 15;
        if (digits.empty() && d == 0) continue;
        digits.push_back(kHexDigits[d]);
    }
    return "0x" + (digits.empty() ? std::string("0") : digits);
}

std::string Felt::to_decimal() const {
    Limbs v = to_limbs();
    constexpr std::uint64_t kChunk = 10000000000000000000ULL;  // 10^19
    std::string out;
    while ((v[0] | v[1] | v[2] | v[3]) != 0) {
        detail::u128 rem = 0;
        for (int i = 3; i >= 0; --i) {
            const detail::u128 cur = (rem << 64) | v[i];
            v[i] = static_cast<std::uint64_t>(cur / kChunk);
            rem = cur % kChunk;
        }
        auto chunk = static_cast<std::uint64_t>(rem);
        const bool last = (v[0] | v[1] | v[2] | v[3]) == 0;
        for (int d = 0; d < 19 && (!last || chunk != 0); ++d) {
            out.push_back(static_cast<char>('0' + chunk % 10));
            chunk /= 10;
        }
    }
    if (out.empty()) return "0";
    std::reverse(out.begin(), out.end());
    return out;
}

Felt Felt::inverse() const noexcept {
    static constexpr Limbs kExponent = minus_two(detail::kP.m);
    return pow_public(*this, Felt::from_u64(1), kExponent);
}

Scalar Scalar::inverse() const noexcept {
    static constexpr Limbs kExponent = minus_two(detail::kN.m);
    return pow_public(*this, Scalar::from_canonical(Limbs{1, 0, 0, 0}), kExponent);
}

}  // namespace vorn::stark
