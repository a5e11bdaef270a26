#pragma once
// Named KuCoin operations run against three simulated hosts (spot, futures,
// broker): each call is described by what the host that received it saw, or
// by the error when nothing was sent.

#include <gtest/gtest.h>

#include "exchanges/kucoin/client.hpp"
#include "http/runtime.hpp"
#include "sim_kucoin.hpp"

namespace vorn::test {

// A generated clientOid ("vorn-...") replaced by "<oid>".
inline std::string masked(std::string text) {
    const auto at = text.find("\"vorn-");
    if (at == std::string::npos) return text;
    const auto end = text.find('"', at + 1);
    return text.replace(at, end - at + 1, "\"<oid>\"");
}

struct KucoinCase {
    bool is_private;
    std::string name;
    Params params;
    std::string want;  // "[futures |broker ][unsigned ]METHOD target[ body]", or the error text
};

class KucoinHosts {
public:
    KucoinHosts() {
        auto c = exchanges::kucoin::KucoinClient::with_base_urls("kc-test-key", "kc-test-secret-0001", "kc-test-pass",
                                                                 std::chrono::seconds(5), spot.base_url(),
                                                                 futures.base_url());
        EXPECT_TRUE(c.has_value());
        client.emplace(std::move(*c));
        EXPECT_TRUE(client->configure_broker(broker.base_url(), std::nullopt, std::nullopt, std::nullopt));
    }

    // What the call came to: the one request a host received, described, or
    // the error (then no host may have received anything).
    std::string run(bool is_private, const std::string& name, Params params) {
        const std::size_t before[] = {spot.count(), futures.count(), broker.count()};
        auto r = is_private ? http::block_on(client->private_request(name, std::move(params)))
                            : http::block_on(client->public_request(name, std::move(params)));
        SimKucoin* hosts[] = {&spot, &futures, &broker};
        const char* prefixes[] = {"", "futures ", "broker "};
        std::string seen;
        int received = 0;
        for (int i = 0; i < 3; ++i) {
            if (hosts[i]->count() == before[i]) continue;
            ++received;
            const KucoinRequest rec = hosts[i]->last();
            if (rec.has("kc-api-sign")) {
                EXPECT_TRUE(rec.signature_ok) << name;
                EXPECT_TRUE(rec.passphrase_ok) << name;
            }
            seen = std::string(prefixes[i]) + (rec.has("kc-api-sign") ? "" : "unsigned ") + rec.method + " " +
                   rec.target + (rec.body.empty() ? "" : " " + rec.body);
        }
        if (!r) {
            EXPECT_EQ(received, 0) << name << ": sent although refused";
            return r.error().text();
        }
        EXPECT_EQ(received, 1) << name;
        return seen;
    }

    void check(const std::vector<KucoinCase>& cases) {
        for (const auto& c : cases) EXPECT_EQ(masked(run(c.is_private, c.name, c.params)), c.want) << c.name;
    }

    SimKucoin spot;
    SimKucoin futures;
    SimKucoin broker;
    std::optional<exchanges::kucoin::KucoinClient> client;
};

}  // namespace vorn::test
