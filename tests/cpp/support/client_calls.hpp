#pragma once
// Running one named operation of a REST client to its end, and the outcome as
// text, for the client tests that drive a simulated host.

#include <string>
#include <utility>

#include "error/error.hpp"
#include "kit/exchange_http_client.hpp"
#include "http/runtime.hpp"

namespace vorn::test::support {

template <class Client>
Result<exchange::ValidatedResponse> run_private(const Client& c, std::string name, Params params) {
    return http::block_on(c.private_request(std::move(name), std::move(params)), c.affinity());
}

template <class Client>
Result<exchange::ValidatedResponse> run_public(const Client& c, std::string name, Params params) {
    return http::block_on(c.public_request(std::move(name), std::move(params)), c.affinity());
}

// "ok", or the error's text.
template <class T>
std::string error_text(const Result<T>& r) {
    return r ? "ok" : r.error().text();
}

}  // namespace vorn::test::support
