#pragma once
// A simulated Lighter REST host on 127.0.0.1 for the client tests: it records
// every request as received and answers like the exchange (the next nonce,
// accepted transactions), or with queued answers.

#include <atomic>
#include <string>
#include <vector>

#include "../support/recorded_request.hpp"
#include "exchanges/lighter/client.hpp"
#include "http/runtime.hpp"

namespace vorn::exchanges::lighter::test {

using Received = vorn::test::support::RecordedRequest;

class SimHost : public vorn::test::support::QueuedHost {
public:
    SimHost()
        : QueuedHost([this](const Received& r) -> vorn::test::support::HttpReply {
              if (r.target.starts_with("/api/v1/nextNonce"))
                  return {200, R"({"code":200,"nonce":)" + std::to_string(nonce.load()) + "}", {}};
              if (r.target.starts_with("/api/v1/sendTx")) return {200, R"({"code":200,"tx_hash":"ab"})", {}};
              return {200, R"({"code":200})", {}};
          }) {}

    std::atomic<std::uint64_t> nonce{41};
};

inline const std::string kKey3 = "0x" + std::string(80, '1');

// A client on the host: account 5, API key 3, chain id 304.
inline LighterClient client_on(const SimHost& host, ClientCredentials creds = {5, 3, kKey3},
                               std::uint64_t chain_id = 304) {
    return *LighterClient::with_base_url_credentials_and_chain_id(std::chrono::seconds(5), host.base_url(), chain_id,
                                                                  std::move(creds));
}

template <class T>
Result<T> run(boost::asio::awaitable<Result<T>> op) {
    return http::block_on(std::move(op));
}

template <class T>
std::string error_of(const Result<T>& r) {
    return r ? std::string("ok") : r.error().display();
}

}  // namespace vorn::exchanges::lighter::test
