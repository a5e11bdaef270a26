#pragma once
// A simulated Lighter REST host on 127.0.0.1 for the client tests: it records
// every request as received and answers like the exchange (the next nonce,
// accepted transactions), or with queued answers.

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "../support/http_test_server.hpp"
#include "exchanges/lighter/client.hpp"
#include "http/runtime.hpp"

namespace vorn::exchanges::lighter::test {

struct Received {
    std::string method;
    std::string target;
    std::string body;
    std::map<std::string, std::string> headers;
};

class SimHost {
public:
    SimHost() : server_([this](const vorn::test::support::HttpRequest& req) { return serve(req); }) {}

    std::string base_url() const { return server_.base_url(); }
    // The next answer, whatever the request.
    void answer(unsigned status, std::string body) {
        std::lock_guard g(mu_);
        answers_.push_back({status, std::move(body)});
    }
    std::vector<Received> received() {
        std::lock_guard g(mu_);
        return received_;
    }
    std::size_t count() {
        std::lock_guard g(mu_);
        return received_.size();
    }
    Received last() {
        std::lock_guard g(mu_);
        return received_.empty() ? Received{} : received_.back();
    }
    void clear() {
        std::lock_guard g(mu_);
        received_.clear();
    }
    std::uint64_t nonce = 41;

private:
    vorn::test::support::HttpReply serve(const vorn::test::support::HttpRequest& req) {
        std::lock_guard g(mu_);
        received_.push_back({std::string(req.method_string()), std::string(req.target()), req.body(),
                             vorn::test::support::lower_case_headers(req)});
        if (!answers_.empty()) {
            auto a = std::move(answers_.front());
            answers_.pop_front();
            return {a.first, std::move(a.second), {}};
        }
        const std::string target(req.target());
        if (target.starts_with("/api/v1/nextNonce")) return {200, R"({"code":200,"nonce":)" + std::to_string(nonce) + "}", {}};
        if (target.starts_with("/api/v1/sendTx")) return {200, R"({"code":200,"tx_hash":"ab"})", {}};
        return {200, R"({"code":200})", {}};
    }

    std::mutex mu_;
    std::deque<std::pair<unsigned, std::string>> answers_;
    std::vector<Received> received_;
    vorn::test::support::HttpTestServer server_;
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
