#pragma once
// The HTTP/1.1 plumbing the simulated exchange hosts share: a server on
// 127.0.0.1 with its own I/O thread that reads each request on a kept-alive
// connection, hands it to a callback and writes back the JSON reply it gets.
// The server itself is compiled once, in http_test_server.cpp: every test file
// that simulates a host includes only this declaration.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <openssl/evp.h>

namespace vorn::test::support {

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;

struct HttpReply {
    unsigned status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// The request's header fields under lower-case names.
std::map<std::string, std::string> lower_case_headers(const HttpRequest& req);

// The raw HMAC-SHA256 of `message` under `key`, computed with OpenSSL.
std::string hmac_sha256(const std::string& key, const std::string& message);

// Owners keep this as their last member, so it stops its thread before the
// state its callback reads is destroyed.
class HttpTestServer {
public:
    using Serve = std::function<HttpReply(const HttpRequest&)>;

    explicit HttpTestServer(Serve serve);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    std::string base_url() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vorn::test::support
