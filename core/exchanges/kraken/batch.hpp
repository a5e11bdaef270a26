#pragma once
// Orders sent several at a time (batch.cpp): place and cancel on spot, one
// JSON body each; send, edit and cancel instructions on futures.

#include "exchanges/kraken/client.hpp"

namespace vorn::exchanges::kraken::batch {

// POST /0/private/AddOrderBatch: 2 to 15 orders of one pair.
Served place_spot_batch_orders(const KrakenClient& c, const Operation& op, Params params);
// POST /0/private/CancelOrderBatch: 1 to 50 order ids, user references and client ids.
Served cancel_spot_batch_orders(const KrakenClient& c, const Operation& op, Params params);
// POST /derivatives/api/v3/batchorder: 1 to 500 instructions.
Served manage_futures_batch_orders(const KrakenClient& c, const Operation& op, Params params);

}  // namespace vorn::exchanges::kraken::batch
