#include "exchanges/hyperliquid/client.hpp"

#include "error/text.hpp"
#include "http/runtime.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::hyperliquid {

Result<std::uint64_t> NonceSource::next() const {
    VORN_TRY(now, exchange::unix_timestamp_ms());
    std::uint64_t last = last_->load(std::memory_order_relaxed);
    for (;;) {
        const std::uint64_t nonce = now > last ? now : last + 1;
        if (last_->compare_exchange_weak(last, nonce, std::memory_order_relaxed)) return nonce;
    }
}

void NonceSource::observe(std::uint64_t nonce) const noexcept {
    std::uint64_t last = last_->load(std::memory_order_relaxed);
    while (nonce > last && !last_->compare_exchange_weak(last, nonce, std::memory_order_relaxed)) {
    }
}

Result<HyperliquidClient> HyperliquidClient::create(bool testnet, std::optional<std::string> wallet_address,
                                                    std::optional<std::string> private_key,
                                                    std::chrono::nanoseconds timeout) {
    return with_endpoint(testnet, std::move(wallet_address), std::move(private_key), timeout,
                         std::string(testnet ? kTestnetApiUrl : kMainnetApiUrl));
}

Result<HyperliquidClient> HyperliquidClient::with_endpoint(bool testnet, std::optional<std::string> wallet_address,
                                                           std::optional<std::string> private_key,
                                                           std::chrono::nanoseconds timeout, std::string endpoint) {
    std::optional<std::string> address;
    if (wallet_address) {
        VORN_TRY(normal, params::normalize_address(*wallet_address, "wallet_address"));
        address = std::move(normal);
    }
    VORN_TRY(http, http::AsyncHttpClient::create(timeout));
    std::optional<signing::PrivateKey> key;
    if (private_key) {
        VORN_TRY(parsed, signing::parse_private_key(*private_key));
        key = parsed;
    }
    return HyperliquidClient(std::move(endpoint), std::move(address), std::move(http), testnet, key);
}

Result<HyperliquidClient> HyperliquidClient::public_client(bool testnet, std::chrono::nanoseconds timeout) {
    return create(testnet, std::nullopt, std::nullopt, timeout);
}

std::string json_bytes(const json::Value& value) { return value.dump(); }

Result<http::HttpRequest> HyperliquidClient::build_request(HttpMethod method, std::string path,
                                                           std::string_view query,
                                                           std::optional<std::string_view> action,
                                                           bool signed_request, std::uint64_t nonce) const {
    if (method != HttpMethod::Get && method != HttpMethod::Post) {
        return fail_message(fill("unsupported Hyperliquid HTTP method: {}", http::method_name(method)));
    }
    json::Value object{json::Object()};
    if (!query.empty()) {
        VORN_TRY(parsed, json::parse(query));
        if (!parsed.is_object()) return fail_message("Hyperliquid query must be a JSON object.");
        object = std::move(parsed);
    }
    if (signed_request) {
        if (!wallet_address_ || !private_key_) {
            return fail_message("Signed request requires Address and Private Key of wallet.");
        }
        std::string action_bytes;
        if (action) {
            action_bytes = std::string(*action);
        } else {
            auto ordered = msgpack::parse_json(query);
            if (!ordered) return fail(VornError::decode(std::move(ordered.error())));
            const OrderedValue* found = ordered->find("action");
            if (!found) return fail_message("Signed Hyperliquid requests require an action payload.");
            action_bytes = msgpack::encode_msgpack(*found);
        }
        auto& members = object.as_object();
        std::optional<std::string_view> vault;
        if (const json::Value* v = members.find("vaultAddress"); v && v->is_string() && !v->as_string().empty()) {
            vault = v->as_string();
        }
        std::optional<std::uint64_t> expires;
        if (const json::Value* e = members.find("expiresAfter"); e) expires = e->as_u64();
        VORN_TRY(signature,
                 signing::hyperliquid_signature(action_bytes, nonce, vault, expires, testnet_, *private_key_));
        members.insert_or_assign("nonce", json::Value::from_u64(nonce));
        members.insert_or_assign("signature", signature.to_json());
    }
    http::HttpRequest request(method, endpoint_, std::move(path));
    request.set_header("Content-Type", "application/json");
    if (method == HttpMethod::Get) {
        std::string encoded = signing::encode_query(object.as_object());
        if (!encoded.empty()) {
            request.path.push_back('?');
            request.path += encoded;
        }
    } else {
        request.set_raw(object.dump());
    }
    return request;
}

boost::asio::awaitable<Result<http::HttpResponse>> HyperliquidClient::request_raw(HttpMethod method,
                                                                                  std::string path,
                                                                                  std::string query,
                                                                                  std::optional<std::string> action,
                                                                                  bool signed_request) const {
    VORN_CO_TRY(nonce, nonces_.next());
    VORN_CO_TRY(request, build_request(method, std::move(path), query,
                                       action ? std::optional<std::string_view>(*action) : std::nullopt,
                                       signed_request, nonce));
    co_return co_await http_.execute(std::move(request));
}

namespace {

Result<ValidatedResponse> validated(http::HttpResponse response) {
    VORN_TRY_VOID(response.ensure_success());
    VORN_TRY(data, response.json());
    return ValidatedResponse{response.status, std::move(response.headers), std::move(data)};
}

HeaderList header_list(const http::HeaderMap& headers) {
    HeaderList out;
    out.reserve(headers.size());
    for (const auto& [k, v] : headers) out.emplace_back(k, v);
    return out;
}

VornError answer_error(const ValidatedResponse& response, std::string_view reason) {
    return VornError::http_status_with_data(fill("Hyperliquid API Error: {}", reason), header_list(response.headers),
                                            response.data, response.status);
}

std::string reason_text(const json::Value* v, const json::Value& whole) {
    if (v && v->is_string()) return v->as_string();
    return v ? v->dump() : whole.dump();
}

}  // namespace

Result<ValidatedResponse> check_action_answer(ValidatedResponse response, Expect expect) {
    const json::Value& data = response.data;
    const json::Value* status = data.get("status");
    if (status && status->is_string() && status->as_string() == "err") {
        return fail(answer_error(response, reason_text(data.get("response"), data)));
    }
    if (expect == Expect::Single) {
        const json::Value* inner = data.get("response");
        const json::Value* body = inner ? inner->get("data") : nullptr;
        const json::Value* statuses = body ? body->get("statuses") : nullptr;
        if (const json::Array* items = statuses ? statuses->if_array() : nullptr; items && items->size() == 1) {
            if (const json::Value* error = items->front().get("error")) {
                return fail(answer_error(response, reason_text(error, data)));
            }
        }
    }
    return response;
}

boost::asio::awaitable<Result<ValidatedResponse>> HyperliquidClient::request(HttpMethod method, std::string path,
                                                                             std::string query,
                                                                             std::optional<std::string> action,
                                                                             bool signed_request,
                                                                             Expect expect) const {
    const bool to_exchange = path == kExchangePath;
    VORN_CO_TRY(response, co_await request_raw(method, std::move(path), std::move(query), std::move(action),
                                              signed_request));
    VORN_CO_TRY(accepted, validated(std::move(response)));
    if (!to_exchange) co_return std::move(accepted);
    co_return check_action_answer(std::move(accepted), expect);
}

Result<http::HttpResponse> HyperliquidClient::request_raw_blocking(HyperliquidClient self, HttpMethod method,
                                                                   std::string path, std::string query,
                                                                   std::optional<std::string> action,
                                                                   bool signed_request) {
    auto run = [](HyperliquidClient client, HttpMethod m, std::string p, std::string q, std::optional<std::string> a,
                  bool s) -> boost::asio::awaitable<Result<http::HttpResponse>> {
        co_return co_await client.request_raw(m, std::move(p), std::move(q), std::move(a), s);
    };
    const void* affinity = self.affinity();
    return http::block_on(run(std::move(self), method, std::move(path), std::move(query), std::move(action),
                              signed_request),
                          affinity);
}

boost::asio::awaitable<Result<ValidatedResponse>> HyperliquidClient::info_payload(json::Value payload) const {
    co_return co_await info_json_request(json_bytes(payload));
}

boost::asio::awaitable<Result<ValidatedResponse>> HyperliquidClient::info_json_request(std::string query) const {
    co_return co_await request(HttpMethod::Post, std::string(kInfoPath), std::move(query), std::nullopt, false);
}

// ---- coins and assets ----

Result<std::pair<std::string, std::uint64_t>> parse_exchange_symbol(std::string_view text) {
    auto value = json::parse_raw(text);
    if (!value) return fail_message(fill("invalid Hyperliquid exchange symbol: {}", value.error()));
    const json::Array* items = value->if_array();
    if (!items) return fail_message("Hyperliquid exchange symbol must be a JSON array.");
    if (items->size() < 2) return fail_message("Hyperliquid exchange symbol must contain coin and asset id.");
    const std::string* coin = (*items)[0].if_string();
    if (!coin) return fail_message("Hyperliquid coin must be a string.");
    auto asset = (*items)[1].as_u64();
    if (!asset) return fail_message("Hyperliquid asset id must be an integer.");
    return std::pair<std::string, std::uint64_t>(*coin, *asset);
}

namespace {

bool upper_ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text::ascii_iequals(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

Result<std::optional<std::string>> HyperliquidClient::table_exchange_symbol(std::string_view symbol) const {
    const product_table::ProductTable* table = product_table_.get();
    if (!table || !params::is_canonical_product_symbol(symbol)) return std::optional<std::string>();
    auto hit = product_table::lookup_unique_index(table->product_symbol_index(), "hyperliquid", symbol);
    if (hit.unique()) return std::optional<std::string>(table->rows()[hit.row].exchange_symbol);
    if (hit.outcome == product_table::IndexLookup::Outcome::Ambiguous) {
        // Several rows claim the symbol: guessing one could trade the wrong market.
        return fail_message(fill("cannot safely resolve Hyperliquid asset id for {}; load the product table or pass "
                                 "an exchange symbol JSON pair",
                                 symbol));
    }
    product_table::ProductFilter filter;
    filter.product_symbol = symbol;
    filter.exchange = "hyperliquid";
    auto found = table->get("exchange_symbol", filter);
    if (!found) return std::optional<std::string>();
    return std::optional<std::string>(std::move(*found));
}

Result<std::pair<std::string, std::uint64_t>> HyperliquidClient::symbol_parts(std::string_view symbol) const {
    if (auto direct = parse_exchange_symbol(symbol)) return std::move(*direct);
    VORN_TRY(row, table_exchange_symbol(symbol));
    if (row) return parse_exchange_symbol(*row);
    // Without a table row only the BTC perpetual has a known asset id: the
    // raw coin or its perpetual symbol. Other BTC markets (futures, options,
    // spot) must not fall back to it.
    const std::string coin = params::fallback_coin(symbol);
    if (coin == "BTC" && (symbol == "BTC" || upper_ends_with(symbol, "-SWAP"))) {
        return std::pair<std::string, std::uint64_t>("BTC", 0);
    }
    return fail_message(fill("cannot safely resolve Hyperliquid asset id for {}; load the product table or pass an "
                             "exchange symbol JSON pair",
                             symbol));
}

Result<std::uint64_t> HyperliquidClient::asset_id(std::string_view symbol) const {
    VORN_TRY(parts, symbol_parts(symbol));
    return parts.second;
}

Result<std::string> HyperliquidClient::coin(std::string_view symbol) const {
    if (auto direct = parse_exchange_symbol(symbol)) return std::move(direct->first);
    if (params::is_canonical_product_symbol(symbol)) {
        if (const product_table::ProductTable* table = product_table_.get()) {
            auto hit = product_table::lookup_unique_index(table->product_symbol_index(), "hyperliquid", symbol);
            std::optional<std::string> row;
            if (hit.unique()) {
                row = table->rows()[hit.row].exchange_symbol;
            } else {
                product_table::ProductFilter filter;
                filter.product_symbol = symbol;
                filter.exchange = "hyperliquid";
                if (auto found = table->get("exchange_symbol", filter)) row = std::move(*found);
            }
            if (row) {
                VORN_TRY(parts, parse_exchange_symbol(*row));
                return std::move(parts.first);
            }
        }
        if (upper_ends_with(symbol, "-SPOT")) {
            return fail_message(fill("cannot safely resolve Hyperliquid spot coin for {}; load the product table or "
                                     "pass the official raw coin",
                                     symbol));
        }
    }
    std::string coin = params::fallback_coin(symbol);
    if (text::blank(coin)) return fail_message("Hyperliquid product_symbol must not be empty");
    return coin;
}

}  // namespace vorn::exchanges::hyperliquid
