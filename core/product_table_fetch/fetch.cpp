#include "product_table_fetch/fetch.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>

#include "async/async_mutex.hpp"
#include "error/text.hpp"
#include "http/runtime.hpp"
#include "product_table_fetch/exchanges/exchanges.hpp"
#include "time/time.hpp"
#include "ws/connection/frame_codec.hpp"

namespace vorn::product_table::fetch {

namespace asio = boost::asio;

namespace {

// The order in which an all-exchange fetch starts its steps: alphabetical,
// but KuCoin before Kraken.
constexpr std::array<Exchange, exchange::kExchangeCount> kStartOrder = {
    Exchange::Arcus,    Exchange::Aster,       Exchange::Backpack, Exchange::Binance, Exchange::Bingx,
    Exchange::Bitget,   Exchange::Bybit,       Exchange::Extended, Exchange::Hyperliquid, Exchange::Kucoin,
    Exchange::Kraken,   Exchange::Lighter,     Exchange::Mexc,     Exchange::Okx,     Exchange::Ondo,
};
static_assert(exchange::names_each_exchange_once(kStartOrder));

// Seconds as the shortest decimal text.
std::string seconds_text(std::chrono::nanoseconds span) {
    const double secs = std::chrono::duration<double>(span).count();
    return python_float_string(std::to_string(secs));
}

// One running step: the strand it runs on and the signal that stops it.
struct Child {
    explicit Child(asio::io_context& context) : strand(asio::make_strand(context)) {}
    asio::strand<asio::io_context::executor_type> strand;
    asio::cancellation_signal signal;
};

// The steps of one fetch: what has finished, in the order it finished, and
// the waiter to wake when the next one does.
struct Gather {
    std::mutex mu;
    std::deque<std::pair<Exchange, Result<Rows>>> done;
    std::size_t outstanding = 0;
    std::shared_ptr<async::Parked> waiter;
    std::vector<std::shared_ptr<Child>> children;

    void finish(Exchange exchange, Result<Rows> rows) {
        std::lock_guard lock(mu);
        done.emplace_back(exchange, std::move(rows));
        --outstanding;
        if (waiter && !waiter->woken) waiter->wake();
    }

    // Stops every step still running; a finished one ignores it.
    void stop_all() {
        std::lock_guard lock(mu);
        for (const auto& child : children) {
            asio::post(child->strand, [child] { child->signal.emit(asio::cancellation_type::terminal); });
        }
    }
};

asio::awaitable<Result<Rows>> run_step(Exchange exchange, std::shared_ptr<const FetchOptions> options) {
    co_return co_await fetch_exchange_rows(exchange, *options);
}

}  // namespace

FetchOptions options_from_environment(std::chrono::nanoseconds timeout) {
    FetchOptions options;
    options.timeout = timeout;
    if (const char* key = std::getenv("BINANCE_API_KEY"); key && *key && ws::connection::utf8_valid(key)) {
        options.binance_api_key = key;
    }
    return options;
}

Result<Exchange> exchange_from_name(std::string_view name) {
    const auto& names = exchange::exchange_names();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return static_cast<Exchange>(i);
    }
    return fail_message(fill("Invalid exchange_name: {}", name));
}

Result<Request> source(const FetchOptions& options, std::string_view name,
                       const std::function<Result<Request>(std::optional<std::string> base_url)>& build) {
    if (options.sources) return options.sources(name);
    auto url = options.base_urls.find(name);
    return build(url == options.base_urls.end() ? std::nullopt : std::optional<std::string>(url->second));
}

asio::awaitable<Result<Rows>> fetch_exchange_rows(Exchange exchange, const FetchOptions& options) {
    using Step = exchanges::Step (*)(const FetchOptions&);
    static constexpr Step steps[] = {
#define VORN_FETCH_STEP(E, name, buy, sell) &exchanges::fetch_##name,
        VORN_EXCHANGES(VORN_FETCH_STEP)
#undef VORN_FETCH_STEP
    };
    // A value outside the enum takes the last step.
    return steps[std::min(static_cast<std::size_t>(exchange), exchange::kExchangeCount - 1)](options);
}

asio::awaitable<Result<Rows>> fetch_product_rows(std::optional<Exchange> exchange, FetchOptions options) {
    const auto span = options.whole_deadline();
    const auto deadline = time::deadline_after(span);
    auto shared = std::make_shared<const FetchOptions>(std::move(options));
    auto gather = std::make_shared<Gather>();
    // However this coroutine ends (finished, timed out, cancelled, or its
    // frame destroyed), no step outlives it.
    struct StopOnExit {
        std::shared_ptr<Gather> gather;
        ~StopOnExit() { gather->stop_all(); }
    } stop_on_exit{gather};

    std::vector<Exchange> order;
    if (exchange) order.push_back(*exchange);
    else order.assign(kStartOrder.begin(), kStartOrder.end());
    try {
        for (Exchange e : order) {
            auto child = std::make_shared<Child>(http::shared_runtime().pick().context());
            {
                std::lock_guard lock(gather->mu);
                gather->children.push_back(child);
                ++gather->outstanding;
            }
            asio::co_spawn(child->strand, run_step(e, shared),
                           asio::bind_cancellation_slot(child->signal.slot(),
                                                        [gather, e](std::exception_ptr failure, Result<Rows> rows) {
                                                            if (failure) rows = fail(VornError::runtime("product table fetch step failed"));
                                                            gather->finish(e, std::move(rows));
                                                        }));
        }
    } catch (const std::exception& e) {
        co_return fail(VornError::runtime(e.what()));
    }

    auto executor = co_await asio::this_coro::executor;
    Rows rows;
    std::optional<Result<Rows>> single;
    for (;;) {
        std::optional<std::pair<Exchange, Result<Rows>>> next;
        std::shared_ptr<async::Parked> me;
        {
            std::lock_guard lock(gather->mu);
            if (!gather->done.empty()) {
                next.emplace(std::move(gather->done.front()));
                gather->done.pop_front();
            } else if (gather->outstanding == 0) {
                break;
            } else {
                me = std::make_shared<async::Parked>(executor);
                gather->waiter = me;
            }
        }
        if (next) {
            if (exchange) {
                single.emplace(std::move(next->second));
            } else if (next->second) {
                Rows& got = *next->second;
                if (rows.empty()) rows = std::move(got);
                else rows.insert(rows.end(), std::make_move_iterator(got.begin()), std::make_move_iterator(got.end()));
            }
            continue;
        }
        const auto outcome = co_await me->wait(deadline, [&] {
            std::lock_guard lock(gather->mu);
            return me->woken;
        });
        {
            std::lock_guard lock(gather->mu);
            gather->waiter.reset();
        }
        if (outcome == async::Parked::Outcome::Cancelled) co_return fail(VornError::runtime("operation cancelled"));
        if (outcome == async::Parked::Outcome::TimedOut) break;
    }
    if (exchange) {
        if (single) co_return std::move(*single);
        co_return fail(VornError::runtime(fill("Product table fetch from {} did not finish within {} seconds",
                                               exchange::as_str(*exchange), seconds_text(span))));
    }
    if (rows.empty()) co_return fail(VornError::runtime("Failed to fetch product tables from any exchange"));
    co_return rows;
}

}  // namespace vorn::product_table::fetch
