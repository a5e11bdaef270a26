#pragma once
// The private Lighter stream of one account: account channels, those that
// need it with an auth token signed at the moment of subscribing, and signed
// transactions sent over the socket. The session's client only signs tokens.
//
// Not synchronised: the owner runs one operation at a time and keeps the
// session alive until each coroutine has finished.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "error/error.hpp"
#include "exchanges/lighter/client.hpp"
#include "ws/connection/connection.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::lighter::websocket {

class LighterPrivateWebSocket : public ws::stream::Stream {
public:
    using Duration = std::chrono::nanoseconds;

    static Result<LighterPrivateWebSocket> with_network(std::uint64_t account_index, std::uint64_t api_key_index,
                                                        std::string api_private_key, LighterNetwork network,
                                                        Duration timeout);
    static Result<LighterPrivateWebSocket> create(std::uint64_t account_index, std::uint64_t api_key_index,
                                                  std::string api_private_key, bool testnet, Duration timeout);
    static Result<LighterPrivateWebSocket> with_env_credentials(LighterNetwork network, Duration timeout);
    // From its three parts (URL overrides).
    LighterPrivateWebSocket(LighterClient client, ws::connection::WebSocketConfig config, std::uint64_t account_index)
        : Stream(ws::connection::WebSocketConnection(std::move(config))),
          client_(std::move(client)),
          account_index_(account_index) {}

    std::uint64_t account_index() const noexcept { return account_index_; }
    const LighterClient& client() const noexcept { return client_; }

    Result<std::string> create_auth_token() const;
    Result<std::string> create_auth_token_with_deadline(std::uint64_t lifetime_secs) const;
    Result<std::string> create_auth_token_with_api_key_index(std::uint64_t api_key_index) const;
    Result<std::string> create_auth_token_with_deadline_and_api_key_index(std::uint64_t lifetime_secs,
                                                                         std::uint64_t api_key_index) const;

    boost::asio::awaitable<Status> ping();
    boost::asio::awaitable<Status> subscribe(std::string channel);
    boost::asio::awaitable<Status> subscribe_with_auth(std::string channel, std::string token);
    // A fresh token (default lifetime, configured key), then the subscription.
    boost::asio::awaitable<Status> subscribe_authenticated(std::string channel);
    boost::asio::awaitable<Status> unsubscribe(std::string channel);

    boost::asio::awaitable<Status> subscribe_account_all();
    boost::asio::awaitable<Status> subscribe_user_stats();
    boost::asio::awaitable<Status> subscribe_account_tx();
    boost::asio::awaitable<Status> subscribe_account_all_orders();
    boost::asio::awaitable<Status> subscribe_account_all_trades();
    boost::asio::awaitable<Status> subscribe_account_all_positions();
    boost::asio::awaitable<Status> subscribe_account_all_assets();
    boost::asio::awaitable<Status> subscribe_account_spot_avg_entry_prices();
    boost::asio::awaitable<Status> subscribe_pool_data();
    boost::asio::awaitable<Status> subscribe_pool_info();
    boost::asio::awaitable<Status> subscribe_notifications();
    boost::asio::awaitable<Status> subscribe_account_market(std::uint64_t market_index);
    boost::asio::awaitable<Status> subscribe_account_orders(std::uint64_t market_index);
    boost::asio::awaitable<Status> subscribe_rfq();

    // Transactions signed for this account; the answer arrives through recv.
    boost::asio::awaitable<Status> send_tx(std::string id, std::uint64_t tx_type, std::string tx_info);
    boost::asio::awaitable<Status> send_tx_batch(std::string id, std::vector<std::uint64_t> tx_types,
                                                 std::vector<std::string> tx_infos);



private:
    boost::asio::awaitable<Status> account_channel(std::string_view name, bool with_token);

    LighterClient client_;
    std::uint64_t account_index_;
};

}  // namespace vorn::exchanges::lighter::websocket
