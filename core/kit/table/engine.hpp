#pragma once
// The table-driven request in its common order. An exchange client passes
// itself (or a small adapter) as the `Exchange`, which supplies:
//
//   const ParamTexts& param_texts() const;
//   std::optional<SymbolAlias> symbol_alias(const Row&) const;     // none: no product symbols
//   Result<std::string> exchange_symbol(std::string_view) const;   // product -> exchange symbol
//   Status rules(const Row&, const ParamView&) const;              // the exchange's cross-field rules
//   Result<std::string> base_url(const Row&) const;                // from row.host
//   awaitable<Result<ValidatedResponse>> execute(const Row&, HttpRequest) const;
//                                                                  // signs by row.auth, sends, checks
//
// Steps, in order; the first failure ends the call and nothing is sent:
//   1. check_names (unknown, duplicate, blank pairs)
//   2. check_required (a required symbol field is met by the product symbol)
//   3. check_alias (both names given)
//   4. check_fields (kinds and choices)
//   5. the exchange's rules
//   6. request_pairs (wire names, product symbol mapped)
//   7. build_request (query, form or JSON body by the row)
//   8. execute
// The input contracts are not checked here: the dispatcher checks them once
// per call, before it looks the name up.

#include <boost/asio/awaitable.hpp>

#include "kit/exchange_http_client.hpp"
#include "kit/table/request.hpp"

namespace vorn::exchange::table {

struct SendOptions {
    NameRules names;
};

template <class Exchange>
Result<http::HttpRequest> prepare(const Exchange& exchange, const Row& row, const Params& params,
                                  SendOptions options = {}) {
    const ParamTexts& texts = exchange.param_texts();
    const ParamView view(params, texts);
    const std::optional<SymbolAlias> alias = exchange.symbol_alias(row);
    VORN_TRY_VOID(check_names(row, params, texts, options.names));
    VORN_TRY_VOID(check_required(row, view, alias));
    if (alias) VORN_TRY_VOID(check_alias(view, *alias));
    VORN_TRY_VOID(check_fields(row, view));
    VORN_TRY_VOID(exchange.rules(row, view));
    VORN_TRY(pairs, request_pairs(row, params, alias,
                                  [&](std::string_view product) { return exchange.exchange_symbol(product); }));
    VORN_TRY(base_url, exchange.base_url(row));
    return build_request(row, std::move(base_url), std::move(pairs));
}

// The request of `row` built from `params` and sent. The exchange object must
// outlive the returned operation (a client's copy held by the caller).
template <class Exchange>
boost::asio::awaitable<Result<ValidatedResponse>> send(const Exchange& exchange, const Row& row, Params params,
                                                       SendOptions options = {}) {
    auto request = prepare(exchange, row, params, options);
    if (!request) co_return fail(std::move(request.error()));
    co_return co_await exchange.execute(row, std::move(*request));
}

}  // namespace vorn::exchange::table
