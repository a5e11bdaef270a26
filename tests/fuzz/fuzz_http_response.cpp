// libFuzzer target: an HTTP response as the transport receives it. The input
// is what a server sends on a connection; libcurl reads it (status line,
// headers, chunking, gzip, deflate and brotli decoding) and hands head and
// body to the transport's response collector, and the response then goes
// through the checks callers run on it (the server is a socket on 127.0.0.1
// that answers with the input). The body bound is 1 MiB here, so
// that a compression bomb meets it quickly. Any input must end in a response
// within the bound or an error: never a crash, a hang or a leak.

#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "http/response_collector.hpp"

namespace {

using vorn::http::ResponseCollector;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

constexpr std::size_t kBound = 1 << 20;

// The server: a listening socket on 127.0.0.1, answering each connection
// with the input.
int listener = -1;
std::string url;

// The next connection within a second, or -1.
int accept_one() {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 1000) != 1) return -1;
    return accept(listener, nullptr, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        __builtin_trap();
    url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/fuzz";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ResponseCollector collector(kBound);
    CURLM* multi = curl_multi_init();
    CURL* e = curl_easy_init();
    collector.attach(e);
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, 3000L);
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate, br");
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &ResponseCollector::on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &collector);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &ResponseCollector::on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &collector);
    curl_multi_add_handle(multi, e);

    int running = 0;
    curl_multi_perform(multi, &running);
    const int conn = accept_one();
    if (conn >= 0) {
        std::size_t sent = 0;
        while (sent < size) {
            const ssize_t n = write(conn, data + sent, size - sent);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        shutdown(conn, SHUT_WR);
    }
    while (running > 0) {
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        curl_multi_perform(multi, &running);
    }
    CURLcode code = CURLE_OK;
    int pending = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &pending))
        if (msg->msg == CURLMSG_DONE) code = msg->data.result;
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    curl_multi_remove_handle(multi, e);
    curl_easy_cleanup(e);
    curl_multi_cleanup(multi);
    if (conn >= 0) close(conn);

    if (collector.failure() != ResponseCollector::Failure::None) {
        check(code != CURLE_OK && !collector.failure_reason().empty());
        return 0;
    }
    if (code != CURLE_OK) return 0;
    auto response = collector.take(static_cast<std::uint16_t>(status));
    check(response.body.size() <= kBound);
    for (const auto& [name, value] : response.headers) {
        for (unsigned char c : name) check(!(c >= 'A' && c <= 'Z'));
        for (unsigned char c : value) check(c == '\t' || (c >= 32 && c <= 126));
    }
    (void)response.ensure_success();
    (void)response.json();
    (void)response.text();
    return 0;
}
