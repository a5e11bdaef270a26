#pragma once
// How a step reaches its exchange: a client's public_request as a Request.

#include <boost/asio/awaitable.hpp>

#include <string>
#include <utility>

#include "error/text.hpp"
#include "product_table_fetch/fetch.hpp"

namespace vorn::product_table::fetch::exchanges {

template <class Client>
boost::asio::awaitable<Result<json::Value>> ask_client(Client client, std::string name, Params params) {
    auto response = co_await client.public_request(std::move(name), std::move(params));
    if (!response) co_return fail(std::move(response.error()));
    co_return std::move(response->data);
}

// The client's public operations as a Request; the client's construction
// error as the source's error.
template <class Client>
Result<Request> client_request(Result<Client> client) {
    if (!client) return fail(std::move(client.error()));
    return Request([client = std::move(*client)](std::string name, Params params) {
        return ask_client(client, std::move(name), std::move(params));
    });
}

}  // namespace vorn::product_table::fetch::exchanges
