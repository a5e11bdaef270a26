// An allocation that fails while a response comes in fails that request
// alone: nothing is thrown through libcurl, and the client keeps working.
//
// This file replaces the global operator new of the test program: while
// armed, allocations from a given size up fail on the shared runtime's
// workers, where the transport receives responses.

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <new>
#include <thread>

#include "http/client.hpp"
#include "support/http_test_server.hpp"

namespace {

std::atomic<std::size_t> fail_from{0};

bool on_runtime_worker() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return std::strncmp(name, "vorn-runtime", 12) == 0;
}

void* allocate(std::size_t n) {
    const std::size_t limit = fail_from.load(std::memory_order_relaxed);
    if (limit != 0 && n >= limit && on_runtime_worker()) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

void* allocate_or_null(std::size_t n) noexcept {
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate_or_null(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate_or_null(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using namespace std::chrono_literals;
using vorn::Result;
using vorn::VornError;
using vorn::http::BlockingHttpClient;
using vorn::http::HttpMethod;
using vorn::http::HttpRequest;
using vorn::http::HttpResponse;
using vorn::test::support::HttpReply;
using vorn::test::support::HttpTestServer;

// The request's outcome, or nothing when it has not finished within 20 s.
std::optional<Result<HttpResponse>> bounded(const BlockingHttpClient& client, std::string base, std::string path) {
    auto done = std::make_shared<std::promise<Result<HttpResponse>>>();
    auto outcome = done->get_future();
    std::thread([client, base = std::move(base), path = std::move(path), done] {
        done->set_value(client.execute(HttpRequest(HttpMethod::Get, base, path)));
    }).detach();
    if (outcome.wait_for(20s) != std::future_status::ready) return std::nullopt;
    return outcome.get();
}

TEST(HttpAllocation, FailedAllocationFailsThatRequestOnly) {
    const std::string big(32 << 20, 'x');
    HttpTestServer server([&big](const vorn::test::support::HttpRequest& req) {
        HttpReply reply;
        reply.body = req.target() == "/big" ? big : std::string("{}");
        return reply;
    });
    auto client = BlockingHttpClient::create(std::chrono::seconds(15));
    ASSERT_TRUE(client);

    fail_from = 16 << 20;  // the 32 MiB body buffer cannot be had
    auto failed = bounded(*client, server.base_url(), "/big");
    fail_from = 0;
    ASSERT_TRUE(failed.has_value()) << "the request never finished";
    ASSERT_FALSE(failed->has_value());
    EXPECT_EQ(failed->error().kind(), VornError::Kind::Transport);
    EXPECT_EQ(failed->error().text(), "error sending request for url (" + server.base_url() +
                                          "/big): out of memory while receiving the response");

    for (const char* path : {"/small", "/big"}) {
        auto ok = bounded(*client, server.base_url(), path);
        ASSERT_TRUE(ok.has_value()) << path << " never finished";
        ASSERT_TRUE(ok->has_value()) << path << ": " << ok->error().text();
        EXPECT_EQ((*ok)->body.size(), std::string(path) == "/big" ? big.size() : 2u);
    }
}

}  // namespace
