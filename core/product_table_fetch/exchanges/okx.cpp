// OKX: perpetual swaps, spot pairs, dated futures, then the options of every
// option family.

#include "exchanges/okx/client.hpp"
#include "product_table_fetch/exchanges/exchanges.hpp"
#include "product_table_fetch/exchanges/sources.hpp"

namespace vorn::product_table::fetch::exchanges {

namespace {

using vorn::exchanges::okx::OkxClient;

Result<OkxClient> okx_client(std::optional<std::string> base_url, std::chrono::nanoseconds timeout) {
    if (!base_url) return OkxClient::public_client(timeout);
    return OkxClient::with_base_url(std::nullopt, std::nullopt, std::nullopt, "0", timeout, std::move(*base_url));
}

// The order of the instrument-type requests, and the product type each one maps to.
constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
    {"SWAP", "swap"}, {"SPOT", "spot"}, {"FUTURES", "futures"}};

}  // namespace

// Spot base and quote come from "baseCcy" and "quoteCcy". Other types split the instId on '-', so
// "BTC-USDT-SWAP" gives BTC and USDT. The fetch only passes ids that contain '-'. Spot products
// add "-SPOT", for example "BTC-USDT-SPOT"; other types keep the instId as the product.
Result<MarketInfo> okx_market_info(const json::Value& item, std::string_view product_type) {
    VORN_TRY(inst_id, required_string(item, "instId"));
    const auto parts = split_all(inst_id, '-');
    std::string base;
    std::string quote;
    const bool spot = product_type == "spot";
    if (spot) {
        VORN_TRY(b, required_string(item, "baseCcy"));
        VORN_TRY(q, required_string(item, "quoteCcy"));
        base = std::move(b);
        quote = std::move(q);
    } else {
        base = std::string(parts[0]);
        quote = parts.size() > 1 ? std::string(parts[1]) : std::string();
    }
    std::string product = spot ? fill("{}-SPOT", inst_id) : inst_id;
    std::string size_per_contract = "1";
    // Only futures and swaps read "ctVal", and only when it is present and not null. Every other
    // case keeps "1".
    if ((product_type == "futures" || product_type == "swap")) {
        if (const auto* object = item.if_object(); object && object->find("ctVal") && !object->find("ctVal")->is_null()) {
            size_per_contract = json_string(*object->find("ctVal"));
        }
    }
    return row("okx", std::move(inst_id), std::move(product), std::string(product_type),
               value_string(item, "instType", ""), value_string(item, "tickSz", "0"), value_string(item, "lotSz", "0"),
               value_string(item, "minSz", "0"), std::move(base), std::move(quote), "0", std::move(size_per_contract));
}

// The instId must split into exactly five parts, for example "BTC-USD-250328-50000-C". Ids of any
// other shape, or ones option_product_symbol rejects, return nothing rather than an error.
std::optional<MarketInfo> okx_option_market_info(const json::Value& item) {
    auto inst_id = non_empty_string(item, "instId");
    if (!inst_id) return std::nullopt;
    const auto parts = split_all(*inst_id, '-');
    if (parts.size() != 5) return std::nullopt;
    auto product = option_product_symbol(parts[0], parts[1], parts[2], parts[3], parts[4]);
    if (!product) return std::nullopt;
    std::string base(parts[0]);
    std::string quote(parts[1]);
    return row("okx", std::move(*inst_id), std::move(*product), "option", "OPTION", value_string(item, "tickSz", "0"),
               value_string(item, "lotSz", "0"), value_string(item, "minSz", "0"), std::move(base), std::move(quote),
               "0", value_string(item, "ctVal", "1"));
}

// Matches an HTTP 400 whose text contains the 51000 instFamily error. The fetch treats that reply
// as a family with nothing to list.
bool okx_unlisted_option_family(const VornError& error) {
    return error.kind() == VornError::Kind::HttpStatus && error.status() == 400 &&
           error.text().find("[51000] Parameter instFamily error") != std::string::npos;
}

// Requests swaps, spot and futures in kTypes order, then the option families, then one option
// request per family.
Step fetch_okx(const FetchOptions& options) {
    VORN_CO_TRY(request, source(options, "okx", [&](std::optional<std::string> url) {
                    return client_request(okx_client(std::move(url), options.timeout));
                }));
    Rows rows;
    for (const auto& [inst_type, product_type] : kTypes) {
        Params params{{"instType", std::string(inst_type)}};
        VORN_CO_TRY(doc, co_await request("get_public_instruments", std::move(params)));
        for (const json::Value* item : response_array(doc, {"data"})) {
            VORN_CO_TRY(inst_id, required_string(*item, "instId"));
            // Instrument ids without '-' are skipped before parsing, so okx_market_info always has
            // at least two parts.
            if (inst_id.find('-') == std::string::npos) continue;
            VORN_CO_TRY(r, okx_market_info(*item, product_type));
            rows.push_back(std::move(r));
        }
    }
    Params underlying_params{{"instType", "OPTION"}};
    VORN_CO_TRY(underlying, co_await request("get_public_underlying", std::move(underlying_params)));
    // Families are gathered from the arrays inside "data". Entries that are not strings are
    // ignored.
    std::vector<std::string> families;
    for (const json::Value* group : response_array(underlying, {"data"})) {
        for (const json::Value* family : value_array(group)) {
            if (const auto* text = family->if_string()) families.push_back(*text);
        }
    }
    for (const std::string& family : families) {
        Params params{{"instType", "OPTION"}, {"instFamily", family}};
        // A family rejected as unlisted is skipped. Any other request error ends the step.
        auto doc = co_await request("get_public_instruments", std::move(params));
        if (!doc) {
            if (okx_unlisted_option_family(doc.error())) continue;
            co_return fail(std::move(doc.error()));
        }
        for (const json::Value* item : response_array(*doc, {"data"})) {
            // Only options whose state is "live" are kept.
            if (value_string(*item, "state", "") != "live") continue;
            if (auto r = okx_option_market_info(*item)) rows.push_back(std::move(*r));
        }
    }
    co_return rows;
}

}  // namespace vorn::product_table::fetch::exchanges
