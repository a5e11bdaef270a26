#pragma once
// The product-table fetch: the instrument lists of one exchange, or of all
// fifteen at once, read through each exchange's public named operations and
// turned into product-table rows.
//
// Every exchange has one step (exchanges.hpp). A step asks for its documents
// through a Source: the exchange's REST client without credentials, or, for
// tests, whatever the options supply. The steps of an all-exchange fetch run
// concurrently; a step that fails is dropped, and only a fetch in which no
// exchange delivered a row fails ("Failed to fetch product tables from any
// exchange"). The whole fetch ends at its deadline: a step still running then
// is stopped and counts as failed. Cancelling the awaiting coroutine stops
// every step.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "kit/exchange_http_client.hpp"
#include "json/value.hpp"
#include "product_table_fetch/helpers.hpp"

namespace vorn::product_table::fetch {

using exchange::Exchange;

// One named public operation of an exchange: its JSON data, or the error.
using Request = std::function<boost::asio::awaitable<Result<json::Value>>(std::string name, Params params)>;

// The whole fetch is bounded by this many request time-outs from its start.
inline constexpr int kDeadlineTimeouts = 6;

struct FetchOptions {
    // The total time-out of every single request.
    std::chrono::nanoseconds timeout{std::chrono::seconds(10)};
    // The whole fetch; none: kDeadlineTimeouts request time-outs.
    std::optional<std::chrono::nanoseconds> deadline;
    // Base URLs in place of the exchanges' own, by source name (the
    // exchange's name, "binance_equity" for the keyed Binance client,
    // "lighter_robinhood" for Lighter's second network): every host of that
    // client goes to the one URL. For simulated exchanges.
    std::map<std::string, std::string, std::less<>> base_urls;
    // Sources in place of the clients, by the same source names. For tests.
    std::function<Result<Request>(std::string_view source)> sources;
    // The fetch's one warning (a skipped malformed Ondo spot product); none:
    // the warning is dropped.
    std::function<void(std::string_view)> warn;
    // BINANCE_API_KEY as read at the start of the fetch.
    std::optional<std::string> binance_api_key;

    std::chrono::nanoseconds whole_deadline() const { return deadline ? *deadline : timeout * kDeadlineTimeouts; }
};

// The options of a fetch from the exchanges themselves: the request
// time-out, and the Binance key from the environment.
FetchOptions options_from_environment(std::chrono::nanoseconds timeout);

// The exchange for its exact lower-case name; ValueError text "Invalid
// exchange_name: {}" otherwise.
Result<Exchange> exchange_from_name(std::string_view name);

// The source `name` from the options, or built from the exchange's client by
// `build` (each step passes its own client constructor).
Result<Request> source(const FetchOptions& options, std::string_view name,
                       const std::function<Result<Request>(std::optional<std::string> base_url)>& build);

// The rows of one exchange (its step), or of every exchange (none given).
boost::asio::awaitable<Result<Rows>> fetch_product_rows(std::optional<Exchange> exchange, FetchOptions options);

// The step of one exchange, without the deadline.
boost::asio::awaitable<Result<Rows>> fetch_exchange_rows(Exchange exchange, const FetchOptions& options);

}  // namespace vorn::product_table::fetch
