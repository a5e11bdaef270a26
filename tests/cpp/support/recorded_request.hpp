#pragma once
// What the simulated REST hosts share: the request as the host received it,
// the log of those requests with the answer handler a test installs, and the
// encodings their signature checks need. Each host adds only its exchange's
// own signature check and default answer.

#include <cstddef>
#include <deque>
#include <utility>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "http_test_server.hpp"

namespace vorn::test::support {

struct RecordedRequest {
    std::string method;
    std::string target;  // path with query, as received
    std::string path;
    std::string query;  // after "?", as received
    std::string body;
    std::map<std::string, std::string> headers;  // lower-case names
    bool is_signed = false;
    bool signature_ok = false;
    bool passphrase_ok = false;  // hosts whose passphrase header is checked apart

    // The header's value, or "<absent>" (a text no exchange sends).
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string("<absent>") : it->second;
    }
    bool has(const std::string& name) const { return headers.count(name) != 0; }
};

// Method, target split at the first "?", body and lower-case headers.
RecordedRequest record(const HttpRequest& req);

// The requests a host has seen and the handler that answers them. Hosts
// derive from it and keep their HttpTestServer as their own last member, so
// serving stops before this log goes.
template <class Answer>
class RequestLog {
public:
    void on(std::function<Answer(const RecordedRequest&)> handler) {
        std::lock_guard lk(mu_);
        handler_ = std::move(handler);
    }
    std::vector<RecordedRequest> requests() {
        std::lock_guard lk(mu_);
        return requests_;
    }
    RecordedRequest last() {
        std::lock_guard lk(mu_);
        return requests_.empty() ? RecordedRequest{} : requests_.back();
    }
    std::size_t count() {
        std::lock_guard lk(mu_);
        return requests_.size();
    }

protected:
    // Logs `rec` and gives the handler's answer (the default answer without
    // a handler, or when `ask` is false).
    Answer keep(const RecordedRequest& rec, bool ask = true) {
        std::lock_guard lk(mu_);
        requests_.push_back(rec);
        return ask && handler_ ? handler_(rec) : Answer{};
    }

private:
    std::mutex mu_;
    std::function<Answer(const RecordedRequest&)> handler_;
    std::vector<RecordedRequest> requests_;
};

// A host that logs every request and answers from a queue the test fills,
// then, with the queue empty, through its fallback.
class QueuedHost {
public:
    using Fallback = std::function<HttpReply(const RecordedRequest&)>;

    explicit QueuedHost(Fallback fallback)
        : fallback_(std::move(fallback)), server_([this](const HttpRequest& req) { return serve(req); }) {}

    std::string base_url() const { return server_.base_url(); }
    // The next answer, whatever the request.
    void answer(unsigned status, std::string body) {
        std::lock_guard g(mu_);
        answers_.push_back({status, std::move(body)});
    }
    std::vector<RecordedRequest> received() {
        std::lock_guard g(mu_);
        return received_;
    }
    RecordedRequest last() {
        std::lock_guard g(mu_);
        return received_.empty() ? RecordedRequest{} : received_.back();
    }
    std::size_t count() {
        std::lock_guard g(mu_);
        return received_.size();
    }
    void clear() {
        std::lock_guard g(mu_);
        received_.clear();
    }

private:
    HttpReply serve(const HttpRequest& req) {
        std::lock_guard g(mu_);
        received_.push_back(record(req));
        if (answers_.empty()) return fallback_(received_.back());
        auto a = std::move(answers_.front());
        answers_.pop_front();
        return {a.first, std::move(a.second), {}};
    }

    Fallback fallback_;
    std::mutex mu_;
    std::deque<std::pair<unsigned, std::string>> answers_;
    std::vector<RecordedRequest> received_;
    HttpTestServer server_;  // last: stops serving before the state above goes
};

std::string base64(std::string_view raw);
// Empty on malformed input.
std::string unbase64(std::string_view text);
std::string hex(std::string_view raw);
// A query or form text read the way a server reads it: "+" as space, %XX as
// its byte.
std::string form_decode(std::string_view text);

}  // namespace vorn::test::support
