#pragma once
// A pending named-operation request: stream code names an operation, adds
// parameters one by one (each value checked against the operation's input
// contract when it is added) and then awaits the result through the client's
// named dispatchers, without knowing the client type. It sits beside the
// exchanges, above the input-contract catalogue it checks against.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "error/error.hpp"
#include "kit/exchange_http_client.hpp"
#include "kit/input_contracts/input_contracts.hpp"

namespace vorn::exchanges {

// What a client offers to pending named requests.
class ExchangeMethodRequestClient {
public:
    virtual ~ExchangeMethodRequestClient() = default;
    // The exchange name under which the input contracts are kept.
    virtual std::string_view method_request_exchange() const noexcept = 0;
    virtual boost::asio::awaitable<Result<exchange::ValidatedResponse>> public_request_boxed(std::string method,
                                                                                   Params params) const = 0;
    virtual boost::asio::awaitable<Result<exchange::ValidatedResponse>> private_request_boxed(std::string method,
                                                                                    Params params) const = 0;

protected:
    ExchangeMethodRequestClient() = default;
    ExchangeMethodRequestClient(const ExchangeMethodRequestClient&) = default;
    ExchangeMethodRequestClient& operator=(const ExchangeMethodRequestClient&) = default;
};

template <class Client>
class ExchangeMethodRequest {
public:
    // The client must outlive the request and its send.
    ExchangeMethodRequest(const Client& client, std::string method, bool is_private)
        : client_(&client), method_(std::move(method)), private_(is_private) {}

    // Checks the value against the operation's contract: accepted, it replaces
    // the first pair of that name or is appended; refused, the error is kept
    // (replacing an earlier one) and reported by send.
    ExchangeMethodRequest param(std::string name, std::string value) && {
        auto accepted = exchanges::input_contracts::input(client_->method_request_exchange(), method_, name,
                                                          std::move(value));
        if (!accepted) {
            error_ = std::move(accepted.error());
            return std::move(*this);
        }
        for (auto& p : params_) {
            if (p.first == name) {
                p.second = std::move(*accepted);
                return std::move(*this);
            }
        }
        params_.emplace_back(std::move(name), std::move(*accepted));
        return std::move(*this);
    }

    const Params& params() const noexcept { return params_; }

    // The returned operation owns the request; nothing is sent when a
    // parameter was refused.
    boost::asio::awaitable<Result<exchange::ValidatedResponse>> send() && { return run(std::move(*this)); }
    boost::asio::awaitable<Result<exchange::ValidatedResponse>> into_future() && { return run(std::move(*this)); }

private:
    static boost::asio::awaitable<Result<exchange::ValidatedResponse>> run(ExchangeMethodRequest self) {
        if (self.error_) co_return fail(std::move(*self.error_));
        if (self.private_) {
            co_return co_await self.client_->private_request_boxed(std::move(self.method_), std::move(self.params_));
        }
        co_return co_await self.client_->public_request_boxed(std::move(self.method_), std::move(self.params_));
    }

    const Client* client_;
    std::string method_;
    Params params_;
    bool private_;
    std::optional<VornError> error_;
};

}  // namespace vorn::exchanges
