#include "exchanges/aster/client.hpp"

#include "crypto/crypto.hpp"
#include "error/text.hpp"
#include "exchanges/aster/signing.hpp"
#include "http/runtime.hpp"
#include "product_table/product_table.hpp"
#include "text/text.hpp"
#include "url/url.hpp"

namespace vorn::exchanges::aster {
namespace {

using text::blank;
using text::trim;

std::string strip_trailing_slashes(std::string_view url) {
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    return std::string(url);
}

Result<std::uint64_t> now_micros() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0) return fail(VornError::runtime("system clock is before 1970"));
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    return static_cast<std::uint64_t>(ns) / 1000;
}

// Atomically raises the counter to at least `nonce`.
void raise_to(std::atomic<std::uint64_t>& counter, std::uint64_t nonce) noexcept {
    std::uint64_t last = counter.load(std::memory_order_relaxed);
    while (nonce > last && !counter.compare_exchange_weak(last, nonce, std::memory_order_relaxed)) {
    }
}

bool guarded_path(HttpMethod method, AsterMarket market, std::string_view path) {
    return method == HttpMethod::Delete && market == AsterMarket::Futures &&
           (path == "/fapi/v3/guardedCancelOrder" || path == "/fapi/v3/guardedBatchOrders");
}

}  // namespace

Result<AsterMarket> market_from_path(std::string_view path) {
    if (path.starts_with("/fapi/")) return AsterMarket::Futures;
    if (path.starts_with("/api/")) return AsterMarket::Spot;
    return fail_message(fill("unsupported Aster API path: {}", path));
}

namespace client {

Status validate_wallet_address(std::string_view field, std::string_view value) {
    std::string_view t = trim(value);
    bool ok = t.size() == 42 && t.starts_with("0x");
    for (std::size_t i = 2; ok && i < t.size(); ++i) {
        char c = t[i];
        ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    if (!ok) return fail_message(fill("Aster {} must be a 0x-prefixed 20-byte hexadecimal address.", field));
    return {};
}

Status validate_nonce_window(std::uint64_t nonce) {
    VORN_TRY(now, now_micros());
    std::uint64_t diff = nonce > now ? nonce - now : now - nonce;
    if (diff > 60'000'000) return fail_message("Aster nonce must be within 60 seconds of current time (microseconds)");
    return {};
}

bool is_testnet_url(std::string_view text) {
    auto parsed = url::parse(text);
    if (!parsed || !parsed->host) return false;
    const std::string& host = *parsed->host;
    return host.size() >= kTestnetDomain.size() + 1 && host.ends_with(kTestnetDomain) &&
           host[host.size() - kTestnetDomain.size() - 1] == '.';
}

Result<json::Value> validate_response(const http::HttpResponse& response) {
    VORN_TRY(data, response.json());
    // Refusals carry the answer's data too, so that a Python caller reads
    // status_code, resp_headers and response_data from the exception.
    if (auto ok = response.ensure_success(); !ok) {
        return fail(VornError::http_status_with_data(ok.error().text(), response.header_list(), std::move(data),
                                                     response.status));
    }
    if (const json::Object* object = data.if_object()) {
        const json::Value* success = object->find("success");
        const json::Value* code = object->find("code");
        bool refused = false;
        if (success && success->is_bool() && !success->as_bool()) {
            refused = true;
        } else if (code) {
            std::string text = params::json_value_string(*code);
            refused = text != "0" && text != "200" && text != "000000";
        }
        if (refused) {
            std::string code_text = code ? params::json_value_string(*code) : std::string("null");
            std::string message = "Unknown error";
            if (const json::Value* msg = object->find("msg")) {
                if (msg->is_string()) message = msg->as_string();
            } else if (const json::Value* alt = object->find("message"); alt && alt->is_string()) {
                message = alt->as_string();
            }
            return fail(VornError::http_status_with_data(fill("Aster API error [{}]: {}", code_text, message),
                                                         response.header_list(), std::move(data), response.status));
        }
    }
    return data;
}

}  // namespace client

// ---- construction ----

Result<AsterClient> AsterClient::with_base_urls(std::optional<std::string> user_address,
                                                std::optional<std::string> signer_address,
                                                std::optional<std::string> private_key,
                                                std::chrono::nanoseconds timeout, std::string spot_base_url,
                                                std::string futures_base_url) {
    if (blank(spot_base_url) || blank(futures_base_url)) return fail_message("Aster REST base URLs must not be empty.");
    if (signer_address.has_value() != private_key.has_value()) {
        return fail_message("Aster signer_address and private_key must be provided together.");
    }
    if (signer_address) VORN_TRY_VOID(client::validate_wallet_address("signer_address", *signer_address));
    if (user_address) VORN_TRY_VOID(client::validate_wallet_address("user_address", *user_address));
    const bool spot_testnet = client::is_testnet_url(spot_base_url);
    if (spot_testnet != client::is_testnet_url(futures_base_url)) {
        return fail_message("Aster network mismatch: configure both spot and futures URLs for testnet");
    }
    VORN_TRY(http, http::AsyncHttpClient::create(timeout));
    AsterClient out(std::move(http));
    out.prediction_base_url_ = std::string(spot_testnet ? kPredictionTestnetBaseUrl : kPredictionBaseUrl);
    out.spot_base_url_ = strip_trailing_slashes(spot_base_url);
    out.futures_base_url_ = strip_trailing_slashes(futures_base_url);
    out.chain_base_url_ = std::string(kChainBaseUrl);
    out.announcements_base_url_ = std::string(kAnnouncementsBaseUrl);
    if (private_key) {
        auto key = signing::parse_private_key(*private_key);
        crypto::secure_wipe(std::span(reinterpret_cast<std::uint8_t*>(private_key->data()), private_key->size()));
        if (!key) return fail(std::move(key.error()));
        out.private_key_ = *key;
        crypto::secure_wipe(*key);
    }
    out.user_address_ = std::move(user_address);
    out.signer_address_ = std::move(signer_address);
    return out;
}

Result<AsterClient> AsterClient::create(std::optional<std::string> user_address,
                                        std::optional<std::string> signer_address,
                                        std::optional<std::string> private_key, std::chrono::nanoseconds timeout) {
    return with_base_urls(std::move(user_address), std::move(signer_address), std::move(private_key), timeout,
                          std::string(kSpotBaseUrl), std::string(kFuturesBaseUrl));
}

Result<AsterClient> AsterClient::public_client(std::chrono::nanoseconds timeout) {
    return create(std::nullopt, std::nullopt, std::nullopt, timeout);
}

Result<AsterClient> AsterClient::with_prediction_base_url(std::string_view url) && {
    if (blank(url)) return fail_message("prediction base URL cannot be empty");
    prediction_base_url_ = strip_trailing_slashes(url);
    return std::move(*this);
}

Result<AsterClient> AsterClient::with_auxiliary_base_urls(std::string_view chain, std::string_view announcements) && {
    if (blank(chain) || blank(announcements)) return fail_message("Aster auxiliary base URLs cannot be empty");
    chain_base_url_ = strip_trailing_slashes(chain);
    announcements_base_url_ = strip_trailing_slashes(announcements);
    return std::move(*this);
}

AsterClient AsterClient::prediction_copy() const {
    AsterClient copy = *this;
    copy.spot_base_url_ = prediction_base_url_;
    return copy;
}

// ---- nonces ----

Result<std::uint64_t> AsterClient::next_nonce() const {
    VORN_TRY(now, now_micros());
    std::uint64_t last = last_nonce_->load(std::memory_order_relaxed);
    std::uint64_t nonce = 0;
    for (;;) {
        const std::uint64_t bumped = last == UINT64_MAX ? last : last + 1;
        nonce = now > bumped ? now : bumped;
        if (last_nonce_->compare_exchange_weak(last, nonce, std::memory_order_relaxed)) break;
    }
    VORN_TRY_VOID(client::validate_nonce_window(nonce));
    return nonce;
}

Result<std::uint64_t> AsterClient::reserve_nonce() const {
    VORN_TRY(nonce, next_nonce());
    VORN_TRY_VOID(client::validate_nonce_window(nonce));
    return nonce;
}

// ---- transport ----

Result<std::string> AsterClient::sign_text(std::string_view text) const {
    return signing::sign_message(text, *private_key_);
}

Result<http::HttpRequest> AsterClient::build_request(HttpMethod method, AsterMarket market, std::string_view path,
                                                     Params params, bool is_signed,
                                                     std::optional<std::uint64_t> nonce) const {
    if (method == HttpMethod::Patch) return fail_message(fill("unsupported Aster HTTP method: {}", "PATCH"));
    if (is_signed) {
        if (!signer_address_ || !private_key_) {
            return fail_message("Signed Aster requests require signer_address and private_key.");
        }
        std::uint64_t value = 0;
        if (!nonce) {
            VORN_TRY(drawn, next_nonce());
            value = drawn;
        } else if (guarded_path(method, market, path)) {
            value = *nonce;
        } else {
            VORN_TRY_VOID(client::validate_nonce_window(*nonce));
            raise_to(*last_nonce_, *nonce);
            value = *nonce;
        }
        params.emplace_back("nonce", std::to_string(value));
        if (market == AsterMarket::Futures) {
            if (!user_address_) return fail_message("Signed Aster futures requests require user_address.");
            params.emplace_back("user", *user_address_);
        }
        params.emplace_back("signer", *signer_address_);
        VORN_TRY(signature, sign_text(signing::encode_params(params)));
        params.emplace_back("signature", std::move(signature));
    }
    std::string encoded = signing::encode_params(params);
    http::HttpRequest request(method, base_url(market), std::string(path));
    request.set_header("Accept", "application/json");
    if (method == HttpMethod::Get) {
        if (!encoded.empty()) {
            request.path.push_back('?');
            request.path += encoded;
        }
    } else {
        request.set_header("Content-Type", "application/x-www-form-urlencoded");
        if (!encoded.empty()) request.set_raw(std::move(encoded));
    }
    return request;
}

boost::asio::awaitable<Result<http::HttpResponse>> AsterClient::request_raw(HttpMethod method, AsterMarket market,
                                                                           std::string path, Params params,
                                                                           bool is_signed) const {
    VORN_CO_TRY(request, build_request(method, market, path, std::move(params), is_signed));
    co_return co_await http_.execute(std::move(request));
}

namespace {

Result<ValidatedResponse> checked(http::HttpResponse response) {
    VORN_TRY(data, client::validate_response(response));
    return ValidatedResponse{response.status, std::move(response.headers), std::move(data)};
}

}  // namespace

AsterClient::Served AsterClient::request(HttpMethod method, AsterMarket market, std::string path, Params params,
                                         bool is_signed) const {
    VORN_CO_TRY(response, co_await request_raw(method, market, std::move(path), std::move(params), is_signed));
    co_return checked(std::move(response));
}

AsterClient::Served AsterClient::signed_request(HttpMethod method, AsterMarket market, std::string path,
                                                Params params) const {
    co_return co_await request(method, market, std::move(path), std::move(params), true);
}

AsterClient::Served AsterClient::signed_at_nonce(HttpMethod method, AsterMarket market, std::string path,
                                                 Params params, std::optional<std::uint64_t> nonce) const {
    VORN_CO_TRY(built, build_request(method, market, path, std::move(params), true, nonce));
    VORN_CO_TRY(response, co_await http_.execute(std::move(built)));
    co_return checked(std::move(response));
}

boost::asio::awaitable<Result<http::HttpResponse>> AsterClient::request_raw_auto(HttpMethod method, std::string path,
                                                                                Params params, bool is_signed) const {
    VORN_CO_TRY(market, market_from_path(path));
    co_return co_await request_raw(method, market, std::move(path), std::move(params), is_signed);
}

Result<http::HttpResponse> AsterClient::request_raw_blocking(AsterClient self, HttpMethod method, AsterMarket market,
                                                             std::string path, Params params, bool is_signed) {
    auto run = [](AsterClient c, HttpMethod m, AsterMarket k, std::string p, Params q,
                  bool s) -> boost::asio::awaitable<Result<http::HttpResponse>> {
        co_return co_await c.request_raw(m, k, std::move(p), std::move(q), s);
    };
    const void* affinity = self.affinity();
    return http::block_on(run(std::move(self), method, market, std::move(path), std::move(params), is_signed),
                          affinity);
}

Result<http::HttpResponse> AsterClient::request_raw_auto_blocking(AsterClient self, HttpMethod method,
                                                                  std::string path, Params params, bool is_signed) {
    auto run = [](AsterClient c, HttpMethod m, std::string p, Params q,
                  bool s) -> boost::asio::awaitable<Result<http::HttpResponse>> {
        co_return co_await c.request_raw_auto(m, std::move(p), std::move(q), s);
    };
    const void* affinity = self.affinity();
    return http::block_on(run(std::move(self), method, std::move(path), std::move(params), is_signed), affinity);
}

// ---- symbols ----

Result<std::string> AsterClient::exchange_symbol(std::string_view product_symbol) const {
    if (product_symbol.empty()) return std::string();
    if (product_symbol.find('-') == std::string_view::npos) return std::string(product_symbol);
    return exchange::exchange_symbol(product_table_.get(), kExchange, product_symbol,
                                     [](std::string_view text) -> std::string {
                                         std::vector<std::string_view> pieces;
                                         std::size_t start = 0;
                                         for (;;) {
                                             auto dash = text.find('-', start);
                                             pieces.push_back(text.substr(start, dash - start));
                                             if (dash == std::string_view::npos) break;
                                             start = dash + 1;
                                         }
                                         if (pieces.size() >= 3) return concat(pieces[0], pieces[1]);
                                         return std::string(text);
                                     });
}

Status AsterClient::push_optional_symbol(Params& out, const Params& params) const {
    AsterParams p(params);
    auto value = p.get("product_symbol");
    if (!value) value = p.get("symbol");
    if (!value) return {};
    VORN_TRY(symbol, exchange_symbol(*value));
    out.emplace_back("symbol", std::move(symbol));
    return {};
}

Status AsterClient::push_required_symbol(Params& out, const AsterParams& params) const {
    VORN_TRY_VOID(params.required_any({"product_symbol", "symbol"}));
    return push_optional_symbol(out, params.pairs());
}

// ---- prepared requests ----

ExchangeMethodRequest<AsterClient> AsterClient::close_spot_listen_key(std::string listen_key) const {
    return ExchangeMethodRequest<AsterClient>(*this, "close_spot_listen_key", true)
        .param("listenKey", std::move(listen_key));
}

ExchangeMethodRequest<AsterClient> AsterClient::keep_alive_spot_listen_key(std::string listen_key) const {
    return ExchangeMethodRequest<AsterClient>(*this, "keep_alive_spot_listen_key", true)
        .param("listenKey", std::move(listen_key));
}

AsterClient::Served AsterClient::public_request_boxed(std::string method, Params params) const {
    co_return co_await public_request(std::move(method), std::move(params));
}

AsterClient::Served AsterClient::private_request_boxed(std::string method, Params params) const {
    co_return co_await private_request(std::move(method), std::move(params));
}

}  // namespace vorn::exchanges::aster
