#pragma once
// Listing documents served in place of the exchanges' clients: each source
// (exchange name, "binance_equity", "lighter_robinhood") answers its
// operations from fixtures keyed "operation k=v&k=v", records what it was
// asked, and can answer late or never.

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/redirect_error.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "error/text.hpp"
#include "http/runtime.hpp"
#include "product_table_fetch/fetch.hpp"

namespace vorn::test::listings {

using namespace vorn::product_table::fetch;

class Fake : public std::enable_shared_from_this<Fake> {
public:
    // The reply of `source` to `key` ("operation" or "operation k=v&k=v").
    void json(const std::string& source, const std::string& key, std::string_view text) {
        std::lock_guard lock(mu_);
        replies_[source + " " + key] = *vorn::json::parse(text);
    }
    void error(const std::string& source, const std::string& key, VornError e) {
        std::lock_guard lock(mu_);
        replies_[source + " " + key] = std::move(e);
    }
    // Every answer of `source` comes this late; max: never.
    void delay(const std::string& source, std::chrono::milliseconds d) {
        std::lock_guard lock(mu_);
        delays_[source] = d;
    }
    std::vector<std::string> asked() const {
        std::lock_guard lock(mu_);
        return asked_;
    }
    // Requests still waiting for their answer.
    int waiting() const { return waiting_.load(); }

    FetchOptions options(std::chrono::nanoseconds deadline = std::chrono::seconds(30)) {
        FetchOptions o;
        o.timeout = std::chrono::seconds(5);
        o.deadline = deadline;
        auto self = shared_from_this();
        o.sources = [self](std::string_view source) -> Result<Request> {
            return Request([self, s = std::string(source)](std::string name, Params params) {
                return self->answer(s, std::move(name), std::move(params));
            });
        };
        return o;
    }

private:
    boost::asio::awaitable<Result<vorn::json::Value>> answer(std::string source, std::string name, Params params) {
        std::string key = source + " " + name;
        for (std::size_t i = 0; i < params.size(); ++i) {
            key += (i == 0 ? " " : "&") + params[i].first + "=" + params[i].second;
        }
        std::chrono::milliseconds late{0};
        {
            std::lock_guard lock(mu_);
            asked_.push_back(key);
            if (auto d = delays_.find(source); d != delays_.end()) late = d->second;
        }
        if (late.count() > 0) {
            ++waiting_;
            struct Done {
                std::atomic<int>& n;
                ~Done() { --n; }
            } done{waiting_};
            boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
            timer.expires_after(late);
            co_await timer.async_wait(boost::asio::use_awaitable);
        }
        std::lock_guard lock(mu_);
        auto it = replies_.find(key);
        if (it == replies_.end()) co_return fail(VornError::runtime("no fixture for " + key));
        if (auto* e = std::get_if<VornError>(&it->second)) co_return fail(*e);
        co_return std::get<vorn::json::Value>(it->second);
    }

    mutable std::mutex mu_;
    std::map<std::string, std::variant<vorn::json::Value, VornError>> replies_;
    std::map<std::string, std::chrono::milliseconds> delays_;
    std::vector<std::string> asked_;
    std::atomic<int> waiting_{0};
};

// A row as its twelve columns joined with "|".
inline std::string line(const vorn::product_table::MarketInfo& r) {
    return r.exchange + "|" + r.exchange_symbol + "|" + r.product_symbol + "|" + r.product_type + "|" +
           r.exchange_type + "|" + r.price_precision + "|" + r.size_precision + "|" + r.min_size + "|" +
           r.base_currency + "|" + r.quote_currency + "|" + r.min_notional + "|" + r.size_per_contract;
}

inline std::vector<std::string> lines(const Rows& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(line(r));
    return out;
}

inline Result<Rows> fetch(std::optional<Exchange> exchange, FetchOptions options) {
    return vorn::http::block_on(fetch_product_rows(exchange, std::move(options)));
}

}  // namespace vorn::test::listings
