#pragma once
// The checks of a trading request over Kraken's authenticated spot socket
// (WebSocket v2): the method, its accepted parameter names and the rules of
// each method, so that a malformed request is refused locally instead of
// reaching the exchange. Only reads the parameters. Every refusal reads
// "Kraken Spot WebSocket: {}".

#include <string_view>

#include "error/error.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::kraken::websocket::trading {

// add_order, amend_order, cancel_order, cancel_all, cancel_after, batch_add
// or batch_cancel, with a params object that follows their rules.
Status validate(std::string_view method, const json::Value& params);

}  // namespace vorn::exchanges::kraken::websocket::trading
