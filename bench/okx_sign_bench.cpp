// Time to build and sign one OKX spot order request, without the network:
// the order body from its parameter pairs (instrument id, side, the checks),
// its compact JSON text, then the request built and signed (ISO timestamp,
// HMAC-SHA256 in base64 over timestamp, method, path and body, the
// OK-ACCESS-* headers).
//
//   okx_sign_bench [iterations]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "exchanges/okx/client.hpp"
#include "exchanges/okx/signing.hpp"
#include "timing.hpp"

using namespace vorn;
using namespace vorn::exchanges::okx;
using vorn::bench::best_ns_per_call;
using vorn::bench::g_sink;

int main(int argc, char** argv) {
    const std::size_t iterations = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200000;
    auto client = OkxClient::create("bench-key", "bench-secret", "bench-pass", "1", std::chrono::seconds(5));
    if (!client) {
        std::fprintf(stderr, "client: %s\n", client.error().display().c_str());
        return 1;
    }
    const Params order = {{"product_symbol", "BTC-USDT-SPOT"}, {"tdMode", "cash"}, {"side", "buy"},
                          {"ordType", "limit"},                {"px", "30000.5"}, {"sz", "0.01"},
                          {"clOrdId", "bench0001"}};
    std::uint64_t now = 1700000000000;
    const double ns = best_ns_per_call(iterations, [&] {
        auto body = client->order_body_from_params(OkxParams(order), false);
        if (!body) std::exit(1);
        auto req = client->build_request(http::HttpMethod::Post, "/api/v5/trade/order", {}, body->dump(), true,
                                         signing::iso_timestamp(++now));
        if (!req) std::exit(1);
        g_sink = g_sink + req->headers.size() + req->raw_body()->bytes.size();
    });
    std::printf("build and sign an OKX spot order: %.0f ns per request\n", ns);
    return 0;
}
