#include <gtest/gtest.h>

#include <boost/asio/post.hpp>

#include <openssl/rand.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "kit/exchange_http_client.hpp"
#include "url/url.hpp"
#include "http/client.hpp"
#include "http/runtime.hpp"

using namespace vorn;
using namespace vorn::http;

TEST(HttpRequest, UrlJoining) {
    struct Case { const char* base; const char* path; const char* url; };
    const Case cases[] = {
        {"https://api.example.com///", "///api/v3/order", "https://api.example.com/api/v3/order"},
        {"https://api.example.com/", "", "https://api.example.com/"},
        {"https://api.example.com/v5", "/", "https://api.example.com/v5/"},
        {"https://API.example.com:443/a", "b/c..d/.e/%2e%2ef", "https://api.example.com/a/b/c..d/.e/%2e%2ef"},
        {"https://api.example.com", "/x/y?a=../b#..", "https://api.example.com/x/y?a=../b#.."},
        {"http://127.0.0.1:8080", "/x y", "http://127.0.0.1:8080/x%20y"},
    };
    for (const auto& c : cases) {
        auto u = HttpRequest(HttpMethod::Get, c.base, c.path).url();
        ASSERT_TRUE(u) << c.base << " " << c.path;
        EXPECT_EQ(*u, c.url);
    }
    auto bad = HttpRequest(HttpMethod::Get, "api.example.com", "/x").url();
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind(), VornError::Kind::Message);
    EXPECT_EQ(bad.error().text().rfind("invalid request URL: ", 0), 0u);
}

// Hosts as the WHATWG host parser reads them: IPv4 number forms, shortest
// IPv6 forms, and the ASCII form of internationalised names. Expected URLs
// made with Node's WHATWG URL class (new URL(base + "/").href); "" marks
// a URL it refuses.
TEST(HttpRequest, HostsAreSerialisedAsTheUrlStandardReadsThem) {
    struct Case { const char* base; const char* url; };
    const Case cases[] = {
        {"http://0x7F.0.0.1", "http://127.0.0.1/"},
        {"http://2130706433", "http://127.0.0.1/"},
        {"http://127.1", "http://127.0.0.1/"},
        {"http://017700000001", "http://127.0.0.1/"},
        {"http://1.0x10000", "http://1.1.0.0/"},
        {"http://%31%32%37.1:8080", "http://127.0.0.1:8080/"},
        {"http://1.2.3.4.", "http://1.2.3.4/"},
        {"http://1.", "http://0.0.0.1/"},
        {"http://0x", "http://0.0.0.0/"},
        {"http://4294967295", "http://255.255.255.255/"},
        {"http://1.2.3.4..", "http://1.2.3.4../"},
        {"http://4294967296", ""},
        {"http://256.0.0.1", ""},
        {"http://1.2.0x10000", ""},
        {"http://1.2.3.4.5", ""},
        {"http://09.0.0.1", ""},
        {"http://example.123", ""},
        {"http://foo.0x", ""},
        {"http://1..2", ""},
        {"http://[0:0::1]", "http://[::1]/"},
        {"wss://[0:0::1]:9443", "wss://[::1]:9443/"},
        {"http://[FE80::0:0:1]:8080", "http://[fe80::1]:8080/"},
        {"http://[0001:0db8::]", "http://[1:db8::]/"},
        {"http://[1:0:0:1:0:0:0:1]", "http://[1:0:0:1::1]/"},
        {"http://[1:0:0:0:2:0:0:3]", "http://[1::2:0:0:3]/"},
        {"http://[0:0:0:0:0:0:0:0]", "http://[::]/"},
        {"http://[1:2:3:4:5:6:7:8]", "http://[1:2:3:4:5:6:7:8]/"},
        {"http://[::ffff:127.0.0.1]", "http://[::ffff:7f00:1]/"},
        {"http://[1::2:3:4:5:6:7:8]", ""},
        {"http://[1:2:3:4:5:6:7:8:9]", ""},
        {"http://[::1.2.3]", ""},
        {"http://[::1.2.3.04]", ""},
        {"http://[:1]", ""},
        {"http://[1:]", ""},
        {"https://bücher.de/x", "https://xn--bcher-kva.de/x"},
        {"https://BÜCHER.de", "https://xn--bcher-kva.de/"},
        {"https://%62%C3%BCcher.de", "https://xn--bcher-kva.de/"},
        {"http://bücher.de.", "http://xn--bcher-kva.de./"},
        {"https://faß.de", "https://xn--fa-hia.de/"},
        {"http://ＥＸＡＭＰＬＥ.com", "http://example.com/"},
        {"https://bücher。de", "https://xn--bcher-kva.de/"},
        {"https://XN--BCHER-KVA.de", "https://xn--bcher-kva.de/"},
        {"https://a…b.de", ""},
        {"https://bü.xn--", ""},
        {"http://exa%25mple.com", ""},
        {"https://api.Example.com", "https://api.example.com/"},
    };
    for (const auto& c : cases) {
        auto u = HttpRequest(HttpMethod::Get, c.base, "").url();
        if (*c.url == 0) {
            ASSERT_FALSE(u) << c.base << " gave " << *u;
            EXPECT_EQ(u.error().text().rfind("invalid request URL: ", 0), 0u) << u.error().text();
            continue;
        }
        ASSERT_TRUE(u) << c.base << ": " << u.error().text();
        EXPECT_EQ(*u, c.url) << c.base;
    }
}

// A value placed as one path segment stays in it, whatever it holds; the
// names of other paths ("", ".", "..") are refused.
TEST(HttpRequest, PathSegmentsStayInTheirSegment) {
    struct Case { const char* value; const char* url; };
    const Case cases[] = {
        {"abc-1_2", "https://api.example.com/orders/abc-1_2/fills"},
        {"a/../../admin", "https://api.example.com/orders/a%2F..%2F..%2Fadmin/fills"},
        {"x?all=1#f", "https://api.example.com/orders/x%3Fall%3D1%23f/fills"},
        {"50%", "https://api.example.com/orders/50%25/fills"},
        {"a b", "https://api.example.com/orders/a%20b/fills"},
        {"a+b", "https://api.example.com/orders/a%2Bb/fills"},
        {"...", "https://api.example.com/orders/.../fills"},
    };
    for (const auto& c : cases) {
        auto segment = url::path_segment(c.value);
        ASSERT_TRUE(segment) << c.value;
        auto u = HttpRequest(HttpMethod::Get, "https://api.example.com", "/orders/" + *segment + "/fills").url();
        ASSERT_TRUE(u) << c.value;
        EXPECT_EQ(*u, c.url);
    }
    for (const char* refused : {"", ".", ".."}) EXPECT_FALSE(url::path_segment(refused)) << refused;
}

// A path that the URL parser would send changed (dot segments resolved,
// backslashes read as slashes, tabs and line breaks dropped, trailing blanks
// trimmed) is not the path that was checked and signed: it is refused.
TEST(HttpRequest, PathsThatWouldBeSentChangedAreRefused) {
    const char* paths[] = {"/api/v3/../../x", "/api/v3/./order", "..", "/a/.", "/a/%2e%2E/b", "/a/.%2e/b",
                           "/a/%2e./b", "/a/%2E/b", "/a\\..\\b", "/a\\b", "/or\tder", "/or\nder", "/order\r",
                           "/order ", "/order?x=1 "};
    for (const char* path : paths) {
        auto u = HttpRequest(HttpMethod::Get, "https://api.example.com", path).url();
        ASSERT_FALSE(u) << path;
        EXPECT_EQ(u.error().kind(), VornError::Kind::Message);
        EXPECT_EQ(u.error().text(),
                  "invalid request URL: path is not in normal form (\".\" or \"..\" segment, backslash, tab, line break "
                  "or trailing space)")
            << path;
    }
}

TEST(HttpRequest, Builders) {
    auto r = HttpRequest(HttpMethod::Post, "https://h", "/p")
                 .query("a", "1").query("a", "2")
                 .header("X-K", "1").header("X-K", "2").header("x-k", "3")
                 .json(json::Value("j")).form({{"f", "1"}});
    EXPECT_EQ(r.query_pairs.size(), 2u);
    EXPECT_EQ(r.headers.size(), 2u);
    EXPECT_EQ(r.headers.at("X-K"), "2");
    ASSERT_NE(r.form_body(), nullptr);
}

TEST(HttpResponse, Checks) {
    HttpResponse r;
    for (std::uint16_t ok : {200, 299}) {
        r.status = ok;
        EXPECT_TRUE(r.ensure_success());
    }
    r.headers = {{"a", "1"}};
    r.body = "nope\xff";
    for (std::uint16_t bad : {199, 300, 404}) {
        r.status = bad;
        auto e = r.ensure_success();
        ASSERT_FALSE(e);
        EXPECT_EQ(e.error().kind(), VornError::Kind::HttpStatus);
        EXPECT_EQ(e.error().display(), "HTTP request failed with status " + std::to_string(bad) + ": nope\xEF\xBF\xBD");
    }
    r.body = "";
    EXPECT_EQ(r.json().error().kind(), VornError::Kind::Decode);
    r.body = "\xc3(";
    EXPECT_EQ(r.text().error().kind(), VornError::Kind::Decode);
    r.body = " {\"a\":1} ";
    EXPECT_TRUE(r.json());
}

namespace {
struct FailingSigner : exchange::RequestSigner {
    Status sign(HttpRequest&, std::uint64_t) const override { return fail_message("signer refused"); }
};
}  // namespace

TEST(ExchangeHttpClient, SigningRulesBeforeAnythingIsSent) {
    auto client = exchange::ExchangeHttpClient::create(std::chrono::seconds(2));
    ASSERT_TRUE(client);
    // Port 9 on loopback: nothing listens, but nothing may be sent anyway.
    auto no_signer = block_on(client->execute(HttpRequest(HttpMethod::Get, "http://127.0.0.1:9", "/x"), true));
    ASSERT_FALSE(no_signer);
    EXPECT_EQ(no_signer.error().display(), "signed request requires credentials");
    client->set_signer(std::make_shared<FailingSigner>());
    auto refused = block_on(client->execute_raw(HttpRequest(HttpMethod::Get, "http://127.0.0.1:9", "/x"), true));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "signer refused");
    // Unsigned: the signer is not consulted and the transport is reached.
    auto unsigned_call = block_on(client->execute_raw(HttpRequest(HttpMethod::Get, "http://127.0.0.1:9", "/x"), false));
    ASSERT_FALSE(unsigned_call);
    EXPECT_EQ(unsigned_call.error().kind(), VornError::Kind::Transport);
}

TEST(Exchange, NamesAndClock) {
    const auto& names = exchange::exchange_names();
    EXPECT_EQ(names.front(), "arcus");
    EXPECT_EQ(names.back(), "ondo");
    EXPECT_EQ(exchange::as_str(exchange::Exchange::Okx), "okx");
    auto now = exchange::unix_timestamp_ms();
    ASSERT_TRUE(now);
    EXPECT_GT(*now, 1'600'000'000'000ull);
}

namespace {
boost::asio::awaitable<Result<int>> throws_inside() {
    throw std::runtime_error("boom");
    co_return 1;
}
}  // namespace

TEST(BlockOn, LostResultIsRuntimeError) {
    auto r = block_on(throws_inside());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "runtime error: receiving on a closed channel");
}

// A worker still inside a handler when the program exits finishes it before
// the process tears OpenSSL down: the handler below uses OpenSSL after the
// exit has begun and gets to report it.
TEST(RuntimeDeathTest, ExitWaitsForWorkersToLeaveTheirHandlers) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto& worker = shared_runtime().pick();
            std::atomic<bool> started{false};
            boost::asio::post(worker.context(), [&started] {
                started = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                unsigned char bytes[16];
                const bool ok = RAND_bytes(bytes, sizeof bytes) == 1;
                std::fprintf(stderr, "handler finished %s\n", ok ? "ok" : "failed");
            });
            while (!started) std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "handler finished ok");
}
