// Bybit: linear, inverse, spot and option instruments, page by page.

#include <set>

#include "exchanges/bybit/client.hpp"
#include "product_table_fetch/exchanges/exchanges.hpp"
#include "product_table_fetch/exchanges/sources.hpp"
#include "text/text.hpp"

namespace vorn::product_table::fetch::exchanges {

namespace {

using vorn::exchanges::bybit::BybitClient;

constexpr std::uint64_t kReceiveWindow = 5000;

Result<BybitClient> bybit_client(std::optional<std::string> base_url, std::chrono::nanoseconds timeout) {
    if (!base_url) return BybitClient::public_client(kReceiveWindow, false, timeout);
    return BybitClient::with_base_url(std::nullopt, std::nullopt, kReceiveWindow, false, timeout, std::move(*base_url));
}

const json::Value kNull;

const json::Value& member_or_null(const json::Value& v, std::string_view name) {
    const json::Value* m = v.get(name);
    return m ? *m : kNull;
}

constexpr std::string_view kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// DDMMMYY as YYMMDD.
std::optional<std::string> option_expiry(std::string_view date) {
    if (date.size() != 7) return std::nullopt;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!digit(date[0]) || !digit(date[1]) || !digit(date[5]) || !digit(date[6])) return std::nullopt;
    const int day = (date[0] - '0') * 10 + (date[1] - '0');
    if (day < 1 || day > 31) return std::nullopt;
    const std::string month = text::ascii_upper(date.substr(2, 3));
    for (std::size_t i = 0; i < std::size(kMonths); ++i) {
        if (month == kMonths[i]) {
            char mm[3] = {static_cast<char>('0' + (i + 1) / 10), static_cast<char>('0' + (i + 1) % 10), 0};
            return fill("{}{}{}", date.substr(5, 2), std::string_view(mm, 2), date.substr(0, 2));
        }
    }
    return std::nullopt;
}

Result<MarketInfo> category_row(const json::Value& item, std::string_view category) {
    VORN_TRY(base, required_string(item, "baseCoin"));
    VORN_TRY(quote, required_string(item, "quoteCoin"));
    VORN_TRY(symbol, required_string(item, "symbol"));
    const auto parts = split_all(symbol, '-');
    std::string product = bybit_product_symbol(category, base, quote, symbol, parts);
    std::string type = bybit_product_type(category, value_string(item, "contractType", ""));
    const json::Value& price = member_or_null(item, "priceFilter");
    const json::Value& lot = member_or_null(item, "lotSizeFilter");
    const bool spot = category == "spot";
    std::string size = value_string(lot, spot ? "basePrecision" : "qtyStep", "0");
    std::string notional = spot                    ? value_string(lot, "minOrderAmt", "0")
                           : category == "inverse" ? std::string("0")
                                                   : value_string(lot, "minNotionalValue", "0");
    return row("bybit", std::move(symbol), std::move(product), std::move(type), std::string(category),
               value_string(price, "tickSize", "0"), std::move(size), value_string(lot, "minOrderQty", "0"),
               std::move(base), std::move(quote), std::move(notional), "1");
}

}  // namespace

std::string bybit_product_symbol(std::string_view category, std::string& base, std::string_view quote,
                                 std::string_view symbol, const std::vector<std::string_view>& parts) {
    if (category == "spot") return fill("{}-{}-SPOT", base, quote);
    if (parts.size() >= 2) {
        if (category == "inverse") base = std::string(parts[0]);
        return fill("{}-{}-{}-SWAP", base, quote, parts[1]);
    }
    const std::string joined = base + std::string(quote);
    if (category == "inverse" && symbol.starts_with(joined) && symbol.size() > joined.size()) {
        return fill("{}-{}-{}-SWAP", base, quote, symbol.substr(joined.size()));
    }
    return fill("{}-{}-SWAP", base, quote);
}

std::string bybit_product_type(std::string_view category, std::string_view contract_type) {
    if (category == "spot") return "spot";
    if (contract_type.ends_with("Futures")) return "futures";
    return "swap";
}

std::optional<MarketInfo> bybit_option_market_info(const json::Value& item) {
    auto symbol = non_empty_string(item, "symbol");
    if (!symbol) return std::nullopt;
    const auto parts = split_all(*symbol, '-');
    if (parts.size() != 5) return std::nullopt;
    auto base = non_empty_string(item, "baseCoin");
    if (!base) return std::nullopt;
    auto quote = non_empty_string(item, "quoteCoin");
    if (!quote) return std::nullopt;
    auto expiry = option_expiry(parts[1]);
    if (!expiry) return std::nullopt;
    auto product = option_product_symbol(*base, *quote, *expiry, parts[2], parts[3]);
    if (!product) return std::nullopt;
    const json::Value& price = member_or_null(item, "priceFilter");
    const json::Value& lot = member_or_null(item, "lotSizeFilter");
    return row("bybit", std::move(*symbol), std::move(*product), "option", "option",
               value_string(price, "tickSize", "0"), value_string(lot, "qtyStep", "0"),
               value_string(lot, "minOrderQty", "0"), std::move(*base), std::move(*quote), "0", "1");
}

boost::asio::awaitable<Result<json::Array>> bybit_instruments(const Request& request, std::string category) {
    json::Array instruments;
    std::optional<std::string> cursor;
    // The exchange ends every category with an empty cursor; one it gave
    // before would page through the same lists for ever.
    std::set<std::string, std::less<>> seen;
    for (;;) {
        Params params{{"category", category}};
        if (category == "option") params.emplace_back("baseCoin", "All");
        if (cursor) params.emplace_back("cursor", *cursor);
        VORN_CO_TRY(doc, co_await request("get_instruments_info", std::move(params)));
        json::Value* result = doc.get("result");
        if (json::Value* list = result ? result->get("list") : nullptr; list && list->is_array()) {
            for (json::Value& item : list->as_array()) instruments.push_back(std::move(item));
        }
        std::string next = value_string(result ? *result : kNull, "nextPageCursor", "");
        if (next.empty()) co_return instruments;
        if (!seen.insert(next).second) {
            co_return fail(VornError::runtime(
                fill("Bybit instruments of category {} repeat the page cursor {}", category, next)));
        }
        cursor = std::move(next);
    }
}

Step fetch_bybit(const FetchOptions& options) {
    VORN_CO_TRY(request, source(options, "bybit", [&](std::optional<std::string> url) {
                    return client_request(bybit_client(std::move(url), options.timeout));
                }));
    Rows rows;
    for (std::string_view category : std::initializer_list<std::string_view>{"linear", "inverse", "spot", "option"}) {
        VORN_CO_TRY(instruments, co_await bybit_instruments(request, std::string(category)));
        for (const json::Value& item : instruments) {
            if (category == "option") {
                if (value_string(item, "status", "") != "Trading") continue;
                if (auto r = bybit_option_market_info(item)) rows.push_back(std::move(*r));
                continue;
            }
            VORN_CO_TRY(r, category_row(item, category));
            rows.push_back(std::move(r));
        }
    }
    co_return rows;
}

}  // namespace vorn::product_table::fetch::exchanges
