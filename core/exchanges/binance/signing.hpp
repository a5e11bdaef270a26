#pragma once
// Binance request signing and response checking: the exchange's RequestSigner
// and ResponseValidator, and the server-time offset they share with the client.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "crypto/crypto.hpp"
#include "error/error.hpp"
#include "kit/exchange_http_client.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::binance {

// Server time minus local time in milliseconds, absent until the first
// successful synchronisation. One cell is shared by a client, its copies and
// its signer.
struct TimeOffset {
    std::mutex mu;
    std::optional<std::int64_t> offset_ms;

    std::optional<std::int64_t> load() {
        std::lock_guard lk(mu);
        return offset_ms;
    }
    void store(std::int64_t v) {
        std::lock_guard lk(mu);
        offset_ms = v;
    }
    // now + offset, never below zero.
    std::uint64_t adjust(std::uint64_t now_ms);
};

// Paths whose signed request carries a JSON body; the query is what is signed.
bool is_json_body_signed_path(std::string_view path) noexcept;
// The one path whose signed form keeps literal "[" and "]".
inline constexpr std::string_view kBracketPath = "/sapi/v1/w3w/wallet/prediction/trade/batch-cancel";

class BinanceSigner final : public exchange::RequestSigner {
public:
    BinanceSigner(std::string api_key, std::string api_secret, std::shared_ptr<TimeOffset> offset)
        : api_key_(std::move(api_key)), hmac_key_(api_secret), offset_(std::move(offset)) {}

    // Appends timestamp and recvWindow when absent, then the signature over the
    // exact form text of the signed list, and sets X-MBX-APIKEY.
    Status sign(exchange::HttpRequest& request, std::uint64_t now_ms) const override;

private:
    std::string api_key_;
    crypto::HmacSha256Key hmac_key_;
    std::shared_ptr<TimeOffset> offset_;
};

class BinanceResponseValidator final : public exchange::ResponseValidator {
public:
    Result<json::Value> validate(const exchange::HttpResponse& response) const override;
};

namespace signing {

// A JSON string's text; any other value as its compact JSON.
std::string json_value_string(const json::Value& v);
// "serverTime" as an unsigned number or a text of digits (optional "+").
std::optional<std::uint64_t> extract_server_time_ms(const json::Value& v);
// The answer check of the request tables, whose endpoints report failures
// inside a successful HTTP answer: a status outside 2xx, a body that is not
// JSON, "success": false or a "code" other than 0, 200 or "000000" (null
// included) fail; the whole body goes into "BINANCE API Error: {}".
Result<exchange::ValidatedResponse> check_catalog_answer(exchange::HttpResponse response);

}  // namespace signing
}  // namespace vorn::exchanges::binance
