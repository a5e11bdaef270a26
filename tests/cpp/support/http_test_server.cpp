#include "http_test_server.hpp"
#include "recorded_request.hpp"

#include <cctype>
#include <cstdint>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace vorn::test::support {

std::map<std::string, std::string> lower_case_headers(const HttpRequest& req) {
    std::map<std::string, std::string> out;
    for (const auto& field : req) {
        std::string name(field.name_string());
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out[name] = std::string(field.value());
    }
    return out;
}

std::string hmac_sha256(const std::string& key, const std::string& message) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), mac, &len);
    return std::string(reinterpret_cast<const char*>(mac), len);
}

RecordedRequest record(const HttpRequest& req) {
    RecordedRequest r;
    r.method = std::string(req.method_string());
    r.target = std::string(req.target());
    const auto q = r.target.find('?');
    r.path = r.target.substr(0, q);
    if (q != std::string::npos) r.query = r.target.substr(q + 1);
    r.body = req.body();
    r.headers = lower_case_headers(req);
    return r;
}

std::string base64(std::string_view raw) {
    std::string out(4 * ((raw.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(raw.data()), static_cast<int>(raw.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string unbase64(std::string_view text) {
    std::string out(3 * (text.size() / 4) + 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return {};
    std::size_t len = static_cast<std::size_t>(n);
    for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) --len;
    out.resize(len);
    return out;
}

std::string hex(std::string_view raw) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(raw.size() * 2);
    for (const char c : raw) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string form_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out.push_back(' ');
        } else if (s[i] == '%' && i + 2 < s.size()) {
            out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

struct HttpTestServer::State {
    explicit State(Serve s) : serve(std::move(s)), acceptor(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        port = acceptor.local_endpoint().port();
        boost::asio::co_spawn(ioc, accept_loop(), boost::asio::detached);
        thread = std::thread([this] { ioc.run(); });
    }
    ~State() {
        ioc.stop();
        thread.join();
    }

    boost::asio::awaitable<void> accept_loop() {
        for (;;) {
            auto socket = co_await acceptor.async_accept(boost::asio::use_awaitable);
            boost::asio::co_spawn(ioc, session(std::move(socket)), boost::asio::detached);
        }
    }

    boost::asio::awaitable<void> session(boost::asio::ip::tcp::socket socket) {
        namespace http = boost::beast::http;
        boost::beast::flat_buffer buffer;
        try {
            for (;;) {
                HttpRequest req;
                co_await http::async_read(socket, buffer, req, boost::asio::use_awaitable);
                HttpReply reply = serve(req);
                http::response<http::string_body> res{static_cast<http::status>(reply.status), req.version()};
                res.set(http::field::content_type, "application/json");
                for (const auto& [k, v] : reply.headers) res.set(k, v);
                res.body() = std::move(reply.body);
                res.keep_alive(req.keep_alive());
                res.prepare_payload();
                co_await http::async_write(socket, res, boost::asio::use_awaitable);
                if (!req.keep_alive()) break;
            }
        } catch (...) {
        }
    }

    Serve serve;
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::acceptor acceptor;
    std::uint16_t port = 0;
    std::thread thread;
};

HttpTestServer::HttpTestServer(Serve serve) : state_(std::make_unique<State>(std::move(serve))) {}

HttpTestServer::~HttpTestServer() = default;

std::string HttpTestServer::base_url() const { return "http://127.0.0.1:" + std::to_string(state_->port); }

}  // namespace vorn::test::support
