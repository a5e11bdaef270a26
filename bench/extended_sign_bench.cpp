// Times Extended order signing in the core and prints one JSON object of
// nanoseconds per call: the Stark signature of an order hash (the same key
// and hashes bench/extended_bench.py gives fast-stark-crypto), the SNIP-12
// order message hash, and a whole LIMIT order body built and signed from its
// parameters.
//   extended_sign_bench [iterations]

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "exchanges/extended/signing.hpp"
#include "timing.hpp"

using namespace vorn::exchanges::extended;
using vorn::stark::Felt;

int main(int argc, char** argv) {
    const std::size_t iterations = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2000;
    const Felt key = *Felt::from_hex("0x7a7ff6fd3cab02ccdcd4a572563f5976f8976899b03a39773795a3c486d4986");
    const Felt public_key = *Felt::from_hex("0x61c5e7e8339b7d56f197f54ea91b776776690e3232313de0f2ecbd0ef76f466");

    // (i * 0x1234567890abcdef1234567) mod 2^250 for i = 1 .. 64, as the Python side.
    std::vector<Felt> hashes;
    Felt step = *Felt::from_hex("0x1234567890abcdef1234567");
    Felt acc{};
    for (int i = 0; i < 64; ++i) {
        acc += step;
        hashes.push_back(acc);
    }
    std::size_t n = 0;
    const double sign_ns = vorn::bench::best_ns_per_call(iterations, [&] {
        vorn::bench::g_sink = signing::sign_message(key, hashes[n++ % hashes.size()])->r.to_limbs()[0];
    });

    signing::StarkOrderMessage m;
    m.position_id = 10002;
    m.base_asset_id = *Felt::from_hex("0x4254432d3600000000000000000000");
    m.base_amount = 1000;
    m.quote_asset_id = Felt::from_u64(1);
    m.quote_amount = -95000500;
    m.fee_asset_id = Felt::from_u64(1);
    m.fee_amount = 47501;
    m.expiration = 1768438800;
    m.public_key = public_key;
    const double hash_ns = vorn::bench::best_ns_per_call(iterations, [&] {
        m.salt = ++n;
        vorn::bench::g_sink = signing::order_message_hash(m)->to_limbs()[0];
    });

    const ExtendedSigningCredentials credentials{
        "0x7a7ff6fd3cab02ccdcd4a572563f5976f8976899b03a39773795a3c486d4986",
        "0x61c5e7e8339b7d56f197f54ea91b776776690e3232313de0f2ecbd0ef76f466", 10002};
    const signing::ExtendedMarket market{"BTC-USD", false,
                                         {"0x1", 1000000, "0x4254432d3600000000000000000000", 1000000}};
    const ExtendedSigningDomain domain;
    const double order_ns = vorn::bench::best_ns_per_call(iterations, [&] {
        const ExtendedParams params({{"market", "BTC-USD"}, {"side", "BUY"}, {"qty", "0.001"}, {"price", "95000.5"},
                                     {"fee", "0.0005"}, {"nonce", std::to_string(n++ % 2000000000 + 1)}});
        vorn::bench::g_sink = signing::build_signed_order(params, market, credentials, domain)->body.as_object().size();
    });

    std::printf("{\"stark_sign_ns\": %.1f, \"order_hash_ns\": %.1f, \"signed_order_ns\": %.1f}\n", sign_ns, hash_ns,
                order_ns);
    return 0;
}
