#pragma once
// The parameter checks of the named private Aster operations. They decide
// which names an operation accepts and what its values must look like; they
// never change a value (the order side of the order-placing operations
// apart, which normalize_order_side upper-cases first).

#include <cstdint>
#include <string_view>

#include "error/error.hpp"
#include "exchanges/aster/params.hpp"

namespace vorn::exchanges::aster::trade {

using params::AsterParams;

// Every "side" of place_spot_order, place_futures_order and
// place_futures_chase_order with its ASCII letters upper-cased.
Params normalize_order_side(std::string_view name, Params params);
// The rules of the named operation; a name without rules passes.
Status validate_private_params(std::string_view name, const AsterParams& p);

Status validate_symbol_alias(const AsterParams& p);
Status ensure_order_lookup(const AsterParams& p);
Status validate_client_id(const AsterParams& p, std::string_view name, std::size_t max_len);
Status validate_spot_order(const AsterParams& p);
// `strict`: an order inside a batch (quantity always required, callbackRate at most 4).
Status validate_futures_order(const AsterParams& p, bool strict);
Status validate_trade_history(const AsterParams& p);
Status validate_optional_id_list(const AsterParams& p, std::string_view name, bool text_ids, bool strict);

}  // namespace vorn::exchanges::aster::trade
