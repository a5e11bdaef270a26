// The Stark curve y^2 = x^3 + x + beta and ECDSA on it.
//
// Points are projective (X : Y : Z) and added with the complete formulas of
// Renes, Costello and Batina (2015, algorithm 1, a = 1): one formula for
// every pair of points, the neutral point and doubling included, so a scalar
// multiplication has no special cases to branch on.

#include <array>
#include <cstring>

#include "crypto/crypto.hpp"
#include "stark/stark.hpp"

namespace vorn::stark {
namespace {

constexpr Felt kBeta = Felt::from_canonical({0xf4cdfcb99cee9e89, 0x609ad26c15c915c1, 0x150e596d72f7a8c5, 0x06f21413efbe40de});
constexpr Felt kBeta3 = kBeta + kBeta + kBeta;
constexpr Felt kGx = Felt::from_canonical({0x3d723d8bc943cfca, 0xdeacfd9b0d1819e0, 0x7beced415a40f0c7, 0x01ef15c18599971b});
constexpr Felt kGy = Felt::from_canonical({0x2873000c36e8dc1f, 0xde53ecd11abe43a3, 0xb7be4801df46ec62, 0x005668060aa49730});

struct Point {
    Felt X{};
    Felt Y = Felt::from_u64(1);
    Felt Z{};  // Z = 0: the neutral point
};

Point add(const Point& p, const Point& q) noexcept {
    Felt t0 = p.X * q.X;
    Felt t1 = p.Y * q.Y;
    Felt t2 = p.Z * q.Z;
    Felt t3 = (p.X + p.Y) * (q.X + q.Y);
    Felt t4 = t0 + t1;
    t3 = t3 - t4;
    t4 = (p.X + p.Z) * (q.X + q.Z);
    Felt t5 = t0 + t2;
    t4 = t4 - t5;
    t5 = (p.Y + p.Z) * (q.Y + q.Z);
    Felt x3 = t1 + t2;
    t5 = t5 - x3;
    Felt z3 = t4;  // a * t4
    x3 = kBeta3 * t2;
    z3 = x3 + z3;
    x3 = t1 - z3;
    z3 = t1 + z3;
    Felt y3 = x3 * z3;
    t1 = t0 + t0 + t0;
    // t2 = a * t2
    t4 = kBeta3 * t4;
    t1 = t1 + t2;
    t2 = t0 - t2;  // then a * t2
    t4 = t4 + t2;
    t0 = t1 * t4;
    y3 = y3 + t0;
    t0 = t5 * t4;
    x3 = t3 * x3;
    x3 = x3 - t0;
    t0 = t3 * t1;
    z3 = t5 * z3;
    z3 = z3 + t0;
    return {x3, y3, z3};
}

Point negate(const Point& p) noexcept { return {p.X, -p.Y, p.Z}; }

// The affine x coordinate; nothing for the neutral point.
std::optional<Felt> affine_x(const Point& p) noexcept {
    if (p.Z.is_zero()) return std::nullopt;
    return p.X * p.Z.inverse();
}

Point select_point(bool take, const Point& a, const Point& b) noexcept {
    const std::uint64_t mask = detail::mask_if(take);
    return {Felt::select(mask, a.X, b.X), Felt::select(mask, a.Y, b.Y), Felt::select(mask, a.Z, b.Z)};
}

constexpr int kWindows = 63;  // 4-bit digits of a scalar below n < 2^252

// Row w, entry d: d * 16^w * G. Built once, on first use.
using GeneratorTable = std::array<std::array<Point, 16>, kWindows>;

const GeneratorTable& generator_table() {
    static const GeneratorTable table = [] {
        GeneratorTable t{};
        Point base{kGx, kGy, Felt::from_u64(1)};
        for (int w = 0; w < kWindows; ++w) {
            t[w][0] = Point{};
            for (int d = 1; d < 16; ++d) t[w][d] = add(t[w][d - 1], base);
            base = add(t[w][15], base);  // 16 * base
        }
        return t;
    }();
    return table;
}

// k * G for k below 2^252. Every row is read whole, so the digits of k do
// not steer which memory is touched.
Point generator_mul(const Limbs& k) noexcept {
    const GeneratorTable& table = generator_table();
    Point acc{};
    for (int w = 0; w < kWindows; ++w) {
        const unsigned digit = static_cast<unsigned>(k[w / 16] >> (4 * (w % 16))) & 15;
        Point entry = table[w][0];
        for (unsigned d = 1; d < 16; ++d) entry = select_point(d == digit, table[w][d], entry);
        acc = add(acc, entry);
    }
    return acc;
}

// k * P for public k and P (verification only): 4-bit windows from the top.
Point point_mul(const Point& p, const Limbs& k) noexcept {
    std::array<Point, 16> multiples{};
    for (int d = 1; d < 16; ++d) multiples[d] = add(multiples[d - 1], p);
    Point acc{};
    for (int w = 63; w >= 0; --w) {
        for (int i = 0; i < 4; ++i) acc = add(acc, acc);
        acc = add(acc, multiples[(k[w / 16] >> (4 * (w % 16))) & 15]);
    }
    return acc;
}

Felt pow_public(const Felt& base, const Limbs& e) noexcept {
    Felt acc = Felt::from_u64(1);
    for (int bit = 255; bit >= 0; --bit) {
        acc = acc.square();
        if ((e[bit / 64] >> (bit % 64)) & 1) acc = acc * base;
    }
    return acc;
}

// p - 1 = 2^192 * q with q odd.
constexpr int kTwoAdicity = 192;
constexpr Limbs kOddPart{(std::uint64_t{1} << 59) + 17, 0, 0, 0};
constexpr Limbs kOddPartPlusOneHalf{(std::uint64_t{1} << 58) + 9, 0, 0, 0};
constexpr Limbs kHalfOrderOfGroup{0, 0, std::uint64_t{1} << 63, (std::uint64_t{1} << 58) + 8};  // (p - 1) / 2

bool is_square(const Felt& a) noexcept { return a.is_zero() || pow_public(a, kHalfOrderOfGroup) == Felt::from_u64(1); }

// A square root by Tonelli and Shanks, for public values only.
std::optional<Felt> square_root(const Felt& a) noexcept {
    if (a.is_zero()) return a;
    if (!is_square(a)) return std::nullopt;
    static const Felt kRootOfUnity = [] {
        std::uint64_t z = 2;
        while (is_square(Felt::from_u64(z))) ++z;
        return pow_public(Felt::from_u64(z), kOddPart);
    }();
    const Felt one = Felt::from_u64(1);
    int m = kTwoAdicity;
    Felt c = kRootOfUnity;
    Felt t = pow_public(a, kOddPart);
    Felt x = pow_public(a, kOddPartPlusOneHalf);
    while (!(t == one)) {
        int i = 0;
        for (Felt tt = t; !(tt == one); tt = tt.square()) ++i;
        Felt b = c;
        for (int j = 0; j < m - i - 1; ++j) b = b.square();
        x = x * b;
        c = b.square();
        t = t * c;
        m = i;
    }
    return x;
}

constexpr Limbs kSignableBound{0, 0, 0, std::uint64_t{1} << 59};  // 2^251

bool below_2_251(const Limbs& v) noexcept { return detail::less_than(v, kSignableBound); }
bool is_zero_limbs(const Limbs& v) noexcept { return (v[0] | v[1] | v[2] | v[3]) == 0; }
bool valid_scalar(const Limbs& v) noexcept { return !is_zero_limbs(v) && detail::less_than(v, kCurveOrder); }

constexpr const char* kPrivateKeyRange = "Stark private key is outside the valid range";

}  // namespace

Result<Felt> public_key(const Felt& private_key) {
    const Limbs d = private_key.to_limbs();
    if (!valid_scalar(d)) return fail_message(kPrivateKeyRange);
    // Never the neutral point: 0 < d < n.
    return *affine_x(generator_mul(d));
}

Result<Felt> rfc6979_nonce(const Felt& message_hash, const Felt& private_key, std::optional<Felt> seed) {
    auto x = private_key.to_bytes_be();
    const auto h = message_hash.to_bytes_be();
    std::array<std::uint8_t, 32> seed_bytes{};
    std::size_t seed_len = 0;
    if (seed) {
        seed_bytes = seed->to_bytes_be();
        std::size_t skip = 0;
        while (skip < 32 && seed_bytes[skip] == 0) ++skip;
        seed_len = 32 - skip;
        std::memmove(seed_bytes.data(), seed_bytes.data() + skip, seed_len);
    }

    std::array<std::uint8_t, 32> K{};
    std::array<std::uint8_t, 32> V{};
    V.fill(0x01);
    // V || marker || key || hash || seed
    std::uint8_t buf[32 + 1 + 32 + 32 + 32];
    auto wipe = [&] {
        crypto::secure_wipe(x);
        crypto::secure_wipe(K);
        crypto::secure_wipe(V);
        crypto::secure_wipe(std::span<std::uint8_t>(buf, sizeof buf));
    };
    auto step = [&](std::span<const std::uint8_t> message) -> Status {
        auto mac = crypto::hmac_sha256(K, message);
        if (!mac) return fail(std::move(mac.error()));
        K = *mac;
        crypto::secure_wipe(*mac);
        auto v = crypto::hmac_sha256(K, V);
        if (!v) return fail(std::move(v.error()));
        V = *v;
        return {};
    };
    for (std::uint8_t marker : {std::uint8_t{0x00}, std::uint8_t{0x01}}) {
        std::memcpy(buf, V.data(), 32);
        buf[32] = marker;
        std::memcpy(buf + 33, x.data(), 32);
        std::memcpy(buf + 65, h.data(), 32);
        std::memcpy(buf + 97, seed_bytes.data(), seed_len);
        if (auto st = step(std::span<const std::uint8_t>(buf, 97 + seed_len)); !st) {
            wipe();
            return fail(std::move(st.error()));
        }
    }
    for (;;) {
        auto v = crypto::hmac_sha256(K, V);
        if (!v) {
            wipe();
            return fail(std::move(v.error()));
        }
        V = *v;
        // The 256 bits of V cut to the 252 bits of n: shifted right by four.
        Limbs k{};
        for (int i = 0; i < 32; ++i) k[3 - i / 8] = (k[3 - i / 8] << 8) | V[static_cast<std::size_t>(i)];
        for (int i = 0; i < 4; ++i) k[i] = (k[i] >> 4) | (i < 3 ? k[i + 1] << 60 : 0);
        if (valid_scalar(k)) {
            wipe();
            return Felt::from_canonical(k);
        }
        std::memcpy(buf, V.data(), 32);
        buf[32] = 0x00;
        if (auto st = step(std::span<const std::uint8_t>(buf, 33)); !st) {
            wipe();
            return fail(std::move(st.error()));
        }
    }
}

std::expected<Signature, SignRefusal> sign_with_nonce(const Felt& private_key, const Felt& message_hash,
                                                      const Felt& k) noexcept {
    const Limbs z = message_hash.to_limbs();
    if (!below_2_251(z)) return std::unexpected(SignRefusal::MessageHashOutOfRange);
    const Limbs d = private_key.to_limbs();
    if (!valid_scalar(d)) return std::unexpected(SignRefusal::InvalidPrivateKey);
    const Limbs kl = k.to_limbs();
    if (!valid_scalar(kl)) return std::unexpected(SignRefusal::InvalidNonce);

    const Felt r = *affine_x(generator_mul(kl));  // 0 < k < n: never the neutral point
    const Limbs rl = r.to_limbs();
    if (is_zero_limbs(rl) || !below_2_251(rl)) return std::unexpected(SignRefusal::InvalidNonce);

    // z and r are below 2^251 < n, so they are residues as they stand.
    const Scalar s = (Scalar::from_canonical(z) + Scalar::from_canonical(rl) * Scalar::from_canonical(d)) *
                     Scalar::from_canonical(kl).inverse();
    const Limbs sl = s.to_limbs();
    if (is_zero_limbs(sl) || !below_2_251(sl)) return std::unexpected(SignRefusal::InvalidNonce);
    return Signature{r, Felt::from_canonical(sl)};
}

Result<Signature> sign(const Felt& private_key, const Felt& message_hash) {
    if (!valid_scalar(private_key.to_limbs())) return fail_message(kPrivateKeyRange);
    std::optional<Felt> seed;
    for (;;) {
        VORN_TRY(k, rfc6979_nonce(message_hash, private_key, seed));
        auto signature = sign_with_nonce(private_key, message_hash, k);
        if (signature) return *signature;
        if (signature.error() == SignRefusal::MessageHashOutOfRange) {
            return fail_message("Stark message hash is outside the signing range");
        }
        // An unusable nonce (probability about 2^-123): draw the next one.
        seed = seed ? *seed + Felt::from_u64(1) : Felt::from_u64(1);
    }
}

bool verify(const Felt& public_key, const Felt& message_hash, const Signature& signature) noexcept {
    const Limbs z = message_hash.to_limbs();
    const Limbs r = signature.r.to_limbs();
    const Limbs s = signature.s.to_limbs();
    if (!below_2_251(z) || is_zero_limbs(r) || !below_2_251(r) || is_zero_limbs(s) || !below_2_251(s)) return false;
    const Felt& x = public_key;
    const auto y = square_root(x.square() * x + x + kBeta);
    if (!y) return false;
    const Scalar w = Scalar::from_canonical(s).inverse();
    if (!below_2_251(w.to_limbs())) return false;
    const Point a = generator_mul((Scalar::from_canonical(z) * w).to_limbs());
    const Point b = point_mul(Point{x, *y, Felt::from_u64(1)}, (Scalar::from_canonical(r) * w).to_limbs());
    // The public key names a point only up to its sign.
    for (const Point& candidate : {add(a, b), add(a, negate(b))}) {
        const auto cx = affine_x(candidate);
        if (cx && *cx == signature.r) return true;
    }
    return false;
}

}  // namespace vorn::stark
