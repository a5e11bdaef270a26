// Times the Ed25519 and Stark signing primitives and prints one JSON object of
// nanoseconds per operation.
//   primitives_bench [seconds-per-case]

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "crypto/crypto.hpp"
#include "stark/stark.hpp"
#include "timing.hpp"

namespace {

volatile std::uint64_t sink;

// 20 warm-up calls, then batches of 4.
template <class F>
double ns_per_op(double seconds, F&& f) {
    return vorn::bench::best_ns_per_op(seconds, 20, 4, std::forward<F>(f));
}

}  // namespace

int main(int argc, char** argv) {
    using vorn::stark::Felt;
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;

    // Ed25519 over a signed-request sized text, with one key made once.
    const auto seed = vorn::crypto::sha256(vorn::crypto::as_bytes("bench seed"));
    const auto ed_key = *vorn::crypto::Ed25519Key::from_seed(seed);
    std::string payload =
        "apiKey=vmPUZE6mv9SD5VNHk4HlWFsOr6aKE2zvsw0MuIgwCIPy6utIco14y7Ju91duEh8A&newOrderRespType=ACK&price=52000.00"
        "&quantity=0.01000000&recvWindow=100&side=SELL&symbol=BTCUSDT&timeInForce=GTC&timestamp=1645423376532&type=LIMIT";
    const double ed25519 = ns_per_op(seconds, [&](int i) {
        payload[payload.size() - 12] = static_cast<char>('0' + i % 10);
        sink = (*ed_key.sign(payload))[0];
    });

    // Poseidon of 12 elements: the size of an order's settlement terms.
    std::array<Felt, 12> elements{};
    for (std::size_t i = 0; i < elements.size(); ++i) elements[i] = Felt::from_u64(0x9e3779b97f4a7c15ULL * (i + 1)) * Felt::from_i64(-7);
    const double poseidon12 = ns_per_op(seconds, [&](int i) {
        elements[0] = Felt::from_u64(static_cast<std::uint64_t>(i));
        sink = vorn::stark::poseidon_hash_many(elements).to_limbs()[0];
    });

    // A whole SNIP-12 order message hash: order struct (10 elements), domain
    // (5) and message (4).
    const Felt selector = *Felt::from_hex("0x36da8d51815527cabfaa9c982f564c80fa7429616739306036f1f9b608dd112");
    const Felt public_key = *vorn::stark::public_key(Felt::from_u64(0x1234567890abcdefULL));
    const double order_hash = ns_per_op(seconds, [&](int i) {
        const Felt order[] = {selector, Felt::from_u64(100), Felt::from_u64(0x4254432d36), Felt::from_i64(-1000),
                              Felt::from_u64(1), Felt::from_i64(43445117), Felt::from_u64(1), Felt::from_u64(21723),
                              Felt::from_u64(1706836137), Felt::from_u64(static_cast<std::uint64_t>(i))};
        auto domain = vorn::stark::domain_hash({"Perpetuals", "v0", "SN_MAIN", 1});
        sink = vorn::stark::typed_message_hash(*domain, public_key, vorn::stark::poseidon_hash_many(order)).to_limbs()[0];
    });

    const Felt private_key = *Felt::from_hex("0x3c1e9550e66958296d11b60f8e8e7a7ad990d07fa65d5f7652c4a6c87d4e3cc");
    std::vector<Felt> hashes;
    for (int i = 0; i < 64; ++i) hashes.push_back(vorn::stark::poseidon_hash(Felt::from_u64(static_cast<std::uint64_t>(i)), selector));
    // Poseidon outputs can reach 2^251 or more; keep the signable ones.
    std::erase_if(hashes, [](const Felt& h) { return h.to_limbs()[3] >> 59 != 0; });
    const double stark_sign = ns_per_op(seconds, [&](int i) {
        sink = vorn::stark::sign(private_key, hashes[static_cast<std::size_t>(i) % hashes.size()])->r.to_limbs()[0];
    });
    const Felt own_public_key = *vorn::stark::public_key(private_key);
    std::vector<vorn::stark::Signature> signatures;
    for (const Felt& h : hashes) signatures.push_back(*vorn::stark::sign(private_key, h));
    const double stark_verify = ns_per_op(seconds, [&](int i) {
        const std::size_t j = static_cast<std::size_t>(i) % hashes.size();
        sink = vorn::stark::verify(own_public_key, hashes[j], signatures[j]);
    });

    std::printf(
        "{\"ed25519_sign_ns\": %.1f, \"poseidon_hash_many_12_ns\": %.1f, \"stark_order_message_hash_ns\": %.1f, "
        "\"stark_sign_ns\": %.1f, \"stark_verify_ns\": %.1f}\n",
        ed25519, poseidon12, order_hash, stark_sign, stark_verify);
    return 0;
}
