/*
 * An authenticated Lighter stream session. The factories build a signing client from account
 * credentials and a connection config from the network profile's stream address, both using one
 * timeout. Each subscribe helper builds a channel text and runs it through subscription_payload,
 * so it is validated before anything is sent over connection(). Most account channels carry an
 * auth token that is created fresh for each subscribe. The stored account_index_ is shared by
 * channel names and by transaction messages sent through the trading helpers.
 */
#include "exchanges/lighter/websocket/private.hpp"

#include "error/text.hpp"
#include "exchanges/lighter/websocket/mod.hpp"
#include "exchanges/lighter/websocket/trading.hpp"

namespace vorn::exchanges::lighter::websocket {

// The client and the connection config are built in order. The first failure is returned and no
// session is created. The account index goes both into the credentials and into the session.
Result<LighterPrivateWebSocket> LighterPrivateWebSocket::with_network(std::uint64_t account_index,
                                                                      std::uint64_t api_key_index,
                                                                      std::string api_private_key,
                                                                      LighterNetwork network, Duration timeout) {
    const LighterNetworkProfile& p = profile(network);
    VORN_TRY(client, LighterClient::with_profile_and_credentials(
                         timeout, p, ClientCredentials{account_index, api_key_index, std::move(api_private_key)}));
    VORN_TRY(config, ws::connection::WebSocketConfig::create(std::string(p.ws_url), timeout));
    return LighterPrivateWebSocket(std::move(client), std::move(config), account_index);
}

Result<LighterPrivateWebSocket> LighterPrivateWebSocket::create(std::uint64_t account_index,
                                                                std::uint64_t api_key_index,
                                                                std::string api_private_key, bool testnet,
                                                                Duration timeout) {
    return with_network(account_index, api_key_index, std::move(api_private_key),
                        testnet ? LighterNetwork::Testnet : LighterNetwork::Mainnet, timeout);
}

// Credentials come from the environment for the given network, and their account index becomes the
// session's account_index_.
Result<LighterPrivateWebSocket> LighterPrivateWebSocket::with_env_credentials(LighterNetwork network,
                                                                              Duration timeout) {
    VORN_TRY(credentials, LighterCredentials::from_env(network));
    return with_network(credentials.account_index, credentials.api_key_index,
                        std::move(credentials.api_private_key), network, timeout);
}

// A null option leaves the lifetime or key index to the client's own choice. The four variants
// differ only in which options they pass.
Result<std::string> LighterPrivateWebSocket::create_auth_token() const {
    return client_.create_auth_token_with_options(std::nullopt, std::nullopt);
}
Result<std::string> LighterPrivateWebSocket::create_auth_token_with_deadline(std::uint64_t lifetime) const {
    return client_.create_auth_token_with_options(lifetime, std::nullopt);
}
Result<std::string> LighterPrivateWebSocket::create_auth_token_with_api_key_index(std::uint64_t index) const {
    return client_.create_auth_token_with_options(std::nullopt, index);
}
Result<std::string> LighterPrivateWebSocket::create_auth_token_with_deadline_and_api_key_index(
    std::uint64_t lifetime, std::uint64_t index) const {
    return client_.create_auth_token_with_options(lifetime, index);
}

// The ping carries an empty payload.
boost::asio::awaitable<Status> LighterPrivateWebSocket::ping() { return connection().send_ping(std::string()); }

// A channel that fails validation returns its error without sending anything.
boost::asio::awaitable<Status> LighterPrivateWebSocket::subscribe(std::string channel) {
    VORN_CO_TRY(message, subscription_payload("subscribe", channel, std::nullopt));
    co_return co_await connection().send_json(message);
}

boost::asio::awaitable<Status> LighterPrivateWebSocket::subscribe_with_auth(std::string channel, std::string token) {
    VORN_CO_TRY(message, subscription_payload("subscribe", channel, std::string_view(token)));
    co_return co_await connection().send_json(message);
}

// A new token is made on every call. If token creation fails, nothing is sent.
boost::asio::awaitable<Status> LighterPrivateWebSocket::subscribe_authenticated(std::string channel) {
    VORN_CO_TRY(token, create_auth_token());
    co_return co_await subscribe_with_auth(std::move(channel), std::move(token));
}

boost::asio::awaitable<Status> LighterPrivateWebSocket::unsubscribe(std::string channel) {
    VORN_CO_TRY(message, subscription_payload("unsubscribe", channel, std::nullopt));
    co_return co_await connection().send_json(message);
}

// The channel is "name/account_index_", so account 7 gives "account_tx/7". Validation refuses an
// account index at or above 2^48 - 1 before any token is made.
boost::asio::awaitable<Status> LighterPrivateWebSocket::account_channel(std::string_view name, bool with_token) {
    VORN_CO_TRY(channel, market_channel(name, account_index_));
    if (with_token) co_return co_await subscribe_authenticated(std::move(channel));
    co_return co_await subscribe(std::move(channel));
}

// account_all and user_stats subscribe without a token. Every other account channel below passes
// true and sends one.
boost::asio::awaitable<Status> LighterPrivateWebSocket::subscribe_account_all() {
    return account_channel("account_all", false);
}
boost::asio::awaitable<Status> LighterPrivateWebSocket::subscribe_user_stats() {
    return account_channel("user_stats", false);
}
boost::asio::awaitable<Status> LighterPrivateWebSocket::subscribe_account_tx() {
    return account_channel("account_tx", true);
}
boost::asio::awaitable<Status> LighterPrivateWebSocket::subscribe_account_all_orders() {
    return account_channel("account_all_orders", true);
}
boost::asio::awaitable<Status> LighterPrivateWebSocket::subscribe_account_all_trades() {
    return account_channel("account_all_trades", true);
}
boost::asio::awaitable<Status> LighterPrivateWebSocket::subscribe_account_all_positions() {
    return account_channel("account_all_positions", true);
}
boost::asio::awaitable<Status> LighterPrivateWebSocket::subscribe_account_all_assets() {
    return account_channel("account_all_assets", true);
}
boost::asio::awaitable<Status> LighterPrivateWebSocket::subscribe_account_spot_avg_entry_prices() {
    return account_channel("account_spot_avg_entry_prices", true);
}
boost::asio::awaitable<Status> LighterPrivateWebSocket::subscribe_pool_data() {
    return account_channel("pool_data", true);
}
boost::asio::awaitable<Status> LighterPrivateWebSocket::subscribe_pool_info() {
    return account_channel("pool_info", true);
}
boost::asio::awaitable<Status> LighterPrivateWebSocket::subscribe_notifications() {
    return account_channel("notification", true);
}
// The channel is "account_market/{market}/{account}". A market above 32767, or equal to 255, fails
// validation inside subscribe_with_auth, after the token has already been created.
boost::asio::awaitable<Status> LighterPrivateWebSocket::subscribe_account_market(std::uint64_t market) {
    return subscribe_authenticated(fill("account_market/{}/{}", std::to_string(market), std::to_string(account_index_)));
}
boost::asio::awaitable<Status> LighterPrivateWebSocket::subscribe_account_orders(std::uint64_t market) {
    return subscribe_authenticated(fill("account_orders/{}/{}", std::to_string(market), std::to_string(account_index_)));
}
// rfq is one of the two channels accepted with a single segment, and it is always sent with a
// token.
boost::asio::awaitable<Status> LighterPrivateWebSocket::subscribe_rfq() { return subscribe_authenticated("rfq"); }

// The trading helper wraps the id, type and tx_info with account_index_. If wrapping fails,
// nothing is sent.
boost::asio::awaitable<Status> LighterPrivateWebSocket::send_tx(std::string id, std::uint64_t tx_type,
                                                                std::string tx_info) {
    VORN_CO_TRY(message, trading::single(id, tx_type, tx_info, account_index_));
    co_return co_await connection().send_json(message);
}

boost::asio::awaitable<Status> LighterPrivateWebSocket::send_tx_batch(std::string id,
                                                                      std::vector<std::uint64_t> tx_types,
                                                                      std::vector<std::string> tx_infos) {
    VORN_CO_TRY(message, trading::batch(id, tx_types, tx_infos, account_index_));
    co_return co_await connection().send_json(message);
}

}  // namespace vorn::exchanges::lighter::websocket
