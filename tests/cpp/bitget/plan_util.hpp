#pragma once
// Bitget operations planned without sending: the entry a name finds in the
// public or private index and the plan of its family, shown as one line
// ("POST /path?query {body}", or the refusal's text), so that case tables
// can state what would go out.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchanges/bitget/families.hpp"
#include "product_table/product_table.hpp"
#include "url/url.hpp"

namespace vorn::exchanges::bitget::testing {

inline BitgetClient public_client() {
    auto c = BitgetClient::with_base_url("k", "s", "p", std::chrono::seconds(5), "https://example.invalid");
    EXPECT_TRUE(c.has_value());
    return std::move(*c);
}

// The request the named operation plans, or "<unsupported>" when the index
// has no entry for it.
inline Planned plan(const BitgetClient& client, std::string_view name, const Params& params, bool is_public) {
    const BitgetClient::Index& index = is_public ? public_index() : private_index();
    const BitgetClient::Entry* entry = index.find(name);
    if (!entry) return fail_message("<unsupported>");
    if (entry->handler == &BitgetClient::catalog_request) return client.catalog_plan(*entry->row, params);
    if (entry->handler == &BitgetClient::table_request) return client.table_plan(*entry->row, params);
    if (entry->handler == &BitgetClient::trading_controls_request) {
        return client.trading_controls_plan(*entry->row, params);
    }
    if (entry->handler == &BitgetClient::market_request) return client.market_plan(*entry->row, params);
    return client.family_plan(*entry->op, params);
}

// "METHOD /path[?query][ body]" (public requests marked "public "), or the error text.
inline std::string show(const Planned& planned) {
    if (!planned) return planned.error().text();
    std::string out = planned->is_public ? "public " : "";
    out += http::method_name(planned->method);
    out += " ";
    out += planned->path;
    if (!planned->query.empty()) out += "?" + url::form_encode_pairs(planned->query);
    if (planned->body) out += " " + *planned->body;
    return out;
}

struct Case {
    std::string name;
    Params params;
    std::string expected;  // show() of the plan
};

inline void check(const BitgetClient& client, const std::vector<Case>& cases, bool is_public = false) {
    for (const auto& c : cases) {
        EXPECT_EQ(show(plan(client, c.name, c.params, is_public)), c.expected) << c.name;
    }
}

inline product_table::MarketInfo market_row(std::string exchange, std::string native, std::string product,
                                            std::string type) {
    product_table::MarketInfo m;
    m.exchange = std::move(exchange);
    m.exchange_symbol = std::move(native);
    m.product_symbol = std::move(product);
    m.exchange_type = std::move(type);
    return m;
}

}  // namespace vorn::exchanges::bitget::testing
