// Time per call of the local checks that run before every order is signed:
// a 10-parameter order checked against its input contract and encoded into
// its JSON body. Target: well under 5 microseconds, so that validation never
// shows against network time.
//
//   validation_bench [iterations]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/input_contracts/input_contracts.hpp"
#include "kit/schema/schema.hpp"
#include "timing.hpp"

namespace ic = vorn::exchanges::input_contracts;
namespace schema = vorn::exchanges::schema;
using vorn::bench::best_ns_per_call;
using vorn::bench::g_sink;

namespace {

[[noreturn]] void die(const vorn::VornError& e) {
    std::fprintf(stderr, "unexpected refusal: %s\n", e.text().c_str());
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t iterations = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200000;

    const vorn::Params order{
        {"category", "linear"},     {"symbol", "BTCUSDT"},      {"side", "Buy"},
        {"orderType", "Limit"},     {"qty", "0.010"},           {"price", "64250.50"},
        {"timeInForce", "GTC"},     {"orderLinkId", "bench-0001"}, {"reduceOnly", "false"},
        {"closeOnTrigger", "false"},
    };
    auto fields = schema::Field::read_list(vorn::json::parse(R"([
        {"name": "category", "kind": "string", "required": true, "schema": {"type": "string", "enum": ["spot", "linear", "inverse", "option"]}},
        {"name": "symbol", "kind": "string", "required": true},
        {"name": "side", "kind": "string", "required": true, "schema": {"type": "string", "enum": ["Buy", "Sell"]}},
        {"name": "orderType", "kind": "string", "required": true, "schema": {"type": "string", "enum": ["Market", "Limit"]}},
        {"name": "qty", "kind": "string", "required": true, "schema": {"type": "string", "format": "decimal"}},
        {"name": "price", "kind": "string", "schema": {"type": "string", "format": "decimal"}},
        {"name": "timeInForce", "kind": "string"},
        {"name": "orderLinkId", "kind": "string", "schema": {"type": "string", "maxLength": 36}},
        {"name": "reduceOnly", "kind": "boolean"},
        {"name": "closeOnTrigger", "kind": "boolean"}])").value()).value();

    // Warm the catalogue and check that the fixture is accepted as a whole.
    if (auto s = ic::pairs("bybit", "place_order", order); !s) die(s.error());
    if (auto r = schema::request(fields, order); !r) die(r.error());

    const double contract = best_ns_per_call(iterations, [&] {
        auto s = ic::pairs("bybit", "place_order", order);
        g_sink = s.has_value();
    });
    const double encode = best_ns_per_call(iterations, [&] {
        auto body = schema::request(fields, order);
        g_sink = body->dump().size();
    });
    const double both = best_ns_per_call(iterations, [&] {
        auto s = ic::pairs("bybit", "place_order", order);
        if (!s) die(s.error());
        auto body = schema::request(fields, order);
        g_sink = body->dump().size();
    });
    std::printf("10-parameter order, best of 5 x %zu calls:\n", iterations);
    std::printf("  input contract (pairs)          %8.0f ns/call\n", contract);
    std::printf("  encode (request + JSON text)    %8.0f ns/call\n", encode);
    std::printf("  validate and encode             %8.0f ns/call  (target < 5000)\n", both);
    return both < 5000.0 ? 0 : 2;
}
