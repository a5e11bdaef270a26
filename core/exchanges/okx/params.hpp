#pragma once
// Readers over an OKX operation's parameter list and the small builders the
// operation families share, over the kit's parameter view. Single-value
// readers take the first pair of a name; a pair with an empty value still
// counts as given.

#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "kit/params.hpp"
#include "json/value.hpp"
#include "product_table/product_table.hpp"

namespace vorn::exchanges::okx {

using exchange::Names;

// OKX words its parameter errors as the kit does ("missing required
// parameter: {}", "invalid JSON parameter {}: {}"); the endpoint-table row
// checks have their own text (see table.cpp). The rules of a request prefix
// their messages with "OKX: ".
inline constexpr exchange::ParamTexts kParamTexts{.invalid = "OKX: {}"};

class OkxParams : public exchange::ParamView {
public:
    explicit OkxParams(const Params& params) noexcept : ParamView(params, kParamTexts) {}

    // Absent: none. Present: the value as JSON, else "invalid JSON parameter {}: {}".
    // json_required (the view's): the same, but absent is "missing required parameter: {}".
    Result<std::optional<json::Value>> json_optional(std::string_view name) const { return json(name); }
    // A value starting with "[" is a JSON array of texts joined with ",";
    // anything else is returned unchanged.
    Result<std::optional<std::string>> csv(std::string_view name) const;
    // The listed names that are given, in list order, as JSON strings.
    json::Value body(Names names) const;
    Result<json::Value> required_body(Names names) const;
    // One pair per listed name, in list order; every name required.
    Result<Params> required_only(Names names) const;
};

namespace params {

using exchange::push_optional;

// "one of {} is required" unless one of the names is given.
Status require_one(const Params& params, Names names);
// "true"/"false" in any letter case as a JSON boolean, else
// "invalid boolean parameter {}: {}".
Status insert_optional_bool(json::Value& body, std::string_view name, std::optional<std::string_view> value);
void insert_optional_string(json::Value& body, std::string_view name, std::optional<std::string_view> value);
// Renames "product_symbol" pairs to "instId" and gives every instrument id
// its fallback form; no product table is used.
void normalize_inst_id_query(Params& query);
// BTC-USDT-SPOT -> BTC-USDT; BTC-USDT-SWAP and two-piece symbols unchanged;
// pieces after the third are dropped.
std::string exchange_symbol_fallback(std::string_view symbol);
// The OKX instrument id of a symbol: unchanged without "-"; else the product
// table's exchange symbol (or its error) when there is a table, the fallback
// form otherwise. The REST client and the public socket share it.
Result<std::string> exchange_symbol(const product_table::ProductTable* table, std::string_view symbol);
// Exactly one of wdId and txId; with txId also ccy, to and chain.
Status validate_deposit_withdraw_status(const Params& params);

}  // namespace params
}  // namespace vorn::exchanges::okx
