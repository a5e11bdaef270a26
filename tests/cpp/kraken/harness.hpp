#pragma once
// A Kraken client with both key pairs on the simulated host, and the
// request each named call sent, read back as pairs.

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "exchanges/kraken/client.hpp"
#include "http/runtime.hpp"
#include "sim_kraken.hpp"

namespace vorn::test::kraken_sim {

inline std::string percent_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else if (s[i] == '+') {
            out.push_back(' ');
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// The pairs of a query or form text, decoded; the nonce pair left out.
inline Params pairs_of(std::string_view text) {
    Params out;
    while (!text.empty()) {
        const std::size_t amp = text.find('&');
        const std::string_view item = text.substr(0, amp);
        const std::size_t eq = item.find('=');
        std::string name = percent_decode(item.substr(0, eq));
        std::string value = eq == std::string_view::npos ? std::string() : percent_decode(item.substr(eq + 1));
        if (name != "nonce") out.emplace_back(std::move(name), std::move(value));
        if (amp == std::string_view::npos) break;
        text.remove_prefix(amp + 1);
    }
    return out;
}

// A call the exchange must refuse, with the refusal's exact text.
struct Refusal {
    const char* name;
    Params params;
    const char* error;
};

class Harness {
public:
    Harness() {
        auto c = exchanges::kraken::KrakenClient::with_base_urls(kSpotKey, kSpotSecret, kFuturesKey, kFuturesSecret,
                                                                 std::chrono::seconds(5), sim.base_url(),
                                                                 sim.base_url());
        client.emplace(std::move(*c));
    }

    Result<exchange::ValidatedResponse> priv(std::string name, Params params = {}) {
        return http::block_on(client->private_request(std::move(name), std::move(params)));
    }
    Result<exchange::ValidatedResponse> pub(std::string name, Params params = {}) {
        return http::block_on(client->public_request(std::move(name), std::move(params)));
    }
    // The text of a refusal ("ok" when the call succeeded).
    std::string refused(const Result<exchange::ValidatedResponse>& r) { return r ? "ok" : r.error().display(); }

    std::size_t count() { return sim.requests().size(); }
    // Each call refused with its text (a failure names the call), and none of
    // them reaching the host.
    void expect_refusals(std::span<const Refusal> refusals, bool is_public = false) {
        const std::size_t before = count();
        for (const auto& r : refusals) {
            EXPECT_EQ(refused(is_public ? pub(r.name, r.params) : priv(r.name, r.params)), r.error) << r.name;
        }
        EXPECT_EQ(count(), before);
    }
    Seen last() {
        auto all = sim.requests();
        EXPECT_FALSE(all.empty());
        return all.empty() ? Seen{} : all.back();
    }
    // The last request's parameters: its query, then its form body.
    Params sent() {
        const Seen s = last();
        Params p = pairs_of(s.query);
        if (!s.body.empty() && s.body.front() != '{') {
            for (auto& kv : pairs_of(s.body)) p.push_back(std::move(kv));
        }
        return p;
    }

    SimKraken sim;
    std::optional<exchanges::kraken::KrakenClient> client;
};

}  // namespace vorn::test::kraken_sim
