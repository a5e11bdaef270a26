// Times the signing primitives and prints one JSON object of nanoseconds per
// operation, for bench/signing_bench.py to set beside the peer libraries.
//   signing_bench [seconds-per-case]

#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "crypto/crypto.hpp"
#include "ethereum/ethereum.hpp"
#include "exchanges/aster/signing.hpp"
#include "lighter_crypto/lighter_crypto.hpp"
#include "timing.hpp"

namespace {

volatile std::uint8_t sink;

// 50 warm-up calls, then batches of 16.
template <class F>
double ns_per_op(double seconds, F&& f) {
    return vorn::bench::best_ns_per_op(seconds, 50, 16, std::forward<F>(f));
}

std::array<std::uint8_t, 32> hash_of(int i) {
    std::string s = "message " + std::to_string(i % 1024);
    return vorn::crypto::sha256(vorn::crypto::as_bytes(s));
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    std::array<std::uint8_t, 32> key = vorn::crypto::sha256(vorn::crypto::as_bytes("bench key"));
    std::vector<std::array<std::uint8_t, 32>> hashes;
    for (int i = 0; i < 1024; ++i) hashes.push_back(hash_of(i));

    double ours_secp = ns_per_op(seconds, [&](int i) {
        auto sig = vorn::ethereum::recoverable_sign(hashes[i % 1024], key);
        sink = sig->s[0];
    });

    secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    double raw_secp = ns_per_op(seconds, [&](int i) {
        secp256k1_ecdsa_recoverable_signature sig;
        (void)secp256k1_ecdsa_sign_recoverable(ctx, &sig, hashes[i % 1024].data(), key.data(), nullptr, nullptr);
        std::uint8_t out[64];
        int recid = 0;
        secp256k1_ecdsa_recoverable_signature_serialize_compact(ctx, out, &recid, &sig);
        sink = out[63];
    });
    secp256k1_context_destroy(ctx);

    const std::string aster_msg =
        "symbol=BTCUSDT&side=BUY&type=LIMIT&quantity=1&price=9000&nonce=1700000000000000"
        "&user=0x63DD5aCC6b1aa0f563956C0e534DD30B6dcF7C4e&signer=0x21cF8Ae13Bb72632562c6Fff438652Ba1a151bb0";
    double aster = ns_per_op(seconds, [&](int) {
        auto sig = vorn::exchanges::aster::signing::sign_message(aster_msg, key);
        sink = static_cast<std::uint8_t>((*sig)[2]);
    });

    std::vector<std::uint8_t> lkey(40), lnonce(40);
    for (int i = 0; i < 40; ++i) {
        lkey[i] = static_cast<std::uint8_t>(i * 7 + 1);
        lnonce[i] = static_cast<std::uint8_t>(i * 13 + 5);
    }
    // A create-order shaped transaction: 16 values, no attributes.
    std::vector<__int128> values = {304, 14, 1000, 4, 1, 0, 1700000000123, 23, 100000, 312000, 1, 0, 1, 0, 0, 1700000600000};
    const std::string payload =
        R"({"AccountIndex":1000,"ApiKeyIndex":4,"MarketIndex":1,"ClientOrderIndex":23,"BaseAmount":100000,)"
        R"("Price":312000,"IsAsk":1,"Type":0,"TimeInForce":1,"ReduceOnly":0,"TriggerPrice":0,)"
        R"("OrderExpiry":1700000600000,"ExpiredAt":1700000600000,"Nonce":14})";
    auto payload_bytes = vorn::crypto::as_bytes(payload);
    double lighter_tx = ns_per_op(seconds, [&](int i) {
        lnonce[0] = static_cast<std::uint8_t>(i);
        auto out = vorn::lighter_crypto::sign_transaction_payload(values, {}, payload_bytes, lkey, lnonce);
        sink = out->hash[0];
    });
    double lighter_token = ns_per_op(seconds, [&](int i) {
        lnonce[0] = static_cast<std::uint8_t>(i);
        auto out = vorn::lighter_crypto::auth_token(1700000000, 1000, 4, lkey, lnonce);
        sink = static_cast<std::uint8_t>((*out)[0]);
    });
    std::array<std::uint64_t, 8> pin{1, 2, 3, 4, 5, 6, 7, 8};
    double poseidon = ns_per_op(seconds, [&](int i) {
        pin[0] = static_cast<std::uint64_t>(i);
        sink = static_cast<std::uint8_t>(vorn::lighter_crypto::poseidon_hash5(pin)[0]);
    });
    double hmac = ns_per_op(seconds, [&](int i) {
        auto mac = vorn::crypto::hmac_sha256(key, hashes[i % 1024]);
        sink = (*mac)[0];
    });

    std::printf(
        "{\"recoverable_sign_ns\": %.1f, \"libsecp256k1_sign_ns\": %.1f, \"aster_sign_message_ns\": %.1f, "
        "\"lighter_sign_transaction_ns\": %.1f, \"lighter_auth_token_ns\": %.1f, \"poseidon_hash_ns\": %.1f, "
        "\"hmac_sha256_ns\": %.1f}\n",
        ours_secp, raw_secp, aster, lighter_tx, lighter_token, poseidon, hmac);
    return 0;
}
