// Named operations: the input contracts once per call (and, for private
// names, the operation guards), then one look-up in the public or the
// private name index, built once per process. The private index holds the
// account family first, then the trading family; their names do not overlap.

#include "error/text.hpp"
#include "kit/dispatch.hpp"
#include "kit/input_contracts/input_contracts.hpp"
#include "exchanges/ondo/client.hpp"
#include "kit/operation_guards/operation_guards.hpp"

namespace vorn::exchanges::ondo {

namespace {

constexpr std::string_view kExchange = "ondo";

using Index = OndoClient::Index;

const Index& public_index() {
    static const Index index = [] {
        Index ix;
        ix.add_ops(public_operations(), &OndoClient::operation_request);
        return ix;
    }();
    return index;
}

const Index& private_index() {
    static const Index index = [] {
        Index ix;
        ix.add_ops(account_operations(), &OndoClient::operation_request);
        ix.add_ops(trade_operations(), &OndoClient::operation_request);
        return ix;
    }();
    return index;
}

}  // namespace

boost::asio::awaitable<Result<ValidatedResponse>> OndoClient::public_request(std::string name, Params params) const {
    VORN_CO_TRY_VOID(input_contracts::pairs(kExchange, name, params));
    const Index::Entry* entry = public_index().find(name);
    if (!entry) co_return fail_message(fill("unsupported Ondo public method: {}", name));
    co_return co_await entry->call(*this, std::move(params));
}

boost::asio::awaitable<Result<ValidatedResponse>> OndoClient::private_request(std::string name, Params params) const {
    VORN_CO_TRY_VOID(input_contracts::pairs(kExchange, name, params));
    VORN_CO_TRY(guarded, operation_guards::validate(kExchange, name, std::move(params)));
    const Index::Entry* entry = private_index().find(name);
    if (!entry) co_return fail_message(fill("unsupported Ondo private method: {}", name));
    co_return co_await entry->call(*this, std::move(guarded));
}

boost::asio::awaitable<Result<ValidatedResponse>> OndoClient::operation_request(const Index::Entry& entry,
                                                                                Params params) const {
    co_return co_await entry.op->run(*this, std::move(params));
}

}  // namespace vorn::exchanges::ondo
