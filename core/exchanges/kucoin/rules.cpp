#include "exchanges/kucoin/rules.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <string>
#include <unordered_set>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/kucoin/params.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::kucoin::rules {

namespace {

using params::invalid;
using text::blank;

bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// True when the text holds a Unicode white-space character anywhere.
bool has_space(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 1;
        if (text::trim(s.substr(i, n)).empty()) return true;
        i += n;
    }
    return false;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    while (true) {
        const auto at = s.find(sep);
        out.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return out;
        s.remove_prefix(at + 1);
    }
}

bool ip_address(std::string_view s) {
    if (s.empty() || s.size() > 64) return false;
    const std::string text(s);
    unsigned char buf[16];
    return inet_pton(AF_INET, text.c_str(), buf) == 1 || inet_pton(AF_INET6, text.c_str(), buf) == 1;
}

Status time_bounds(const KucoinParams& p, std::string_view start, std::string_view end, std::string_view start_text,
                   std::string_view end_text) {
    std::optional<std::uint64_t> from, to;
    if (auto v = p.get(start)) {
        auto n = exchange::parse_u64(*v);
        if (!n) return fail(invalid(start_text));
        from = *n;
    }
    if (auto v = p.get(end)) {
        auto n = exchange::parse_u64(*v);
        if (!n) return fail(invalid(end_text));
        to = *n;
    }
    if (from && to && *to < *from) return fail(invalid("start time must not exceed end time"));
    return {};
}

Status rate_limit_list(const KucoinParams& p) {
    VORN_TRY(list, p.json_required("list"));
    const json::Array* items = list.if_array();
    if (!items || items->empty()) return fail(invalid("list must be a nonempty array"));
    std::unordered_set<std::string> uids;
    for (const auto& item : *items) {
        const json::Object* object = item.if_object();
        if (!object || object->size() != 2) return fail(invalid("rate entry requires uid and rate"));
        const json::Value* uid = object->find("uid");
        if (!uid || !uid->is_string() || uid->as_string().empty()) return fail(invalid("uid must be a nonempty string"));
        const json::Value* rate = object->find("rate");
        const auto n = rate ? rate->as_u64() : std::nullopt;
        if (!uids.insert(uid->as_string()).second || !n || *n < 1) {
            return fail(invalid("rate must be a positive integer and uid must be unique"));
        }
    }
    return {};
}

Status uta_sub_account(const KucoinParams& p) {
    auto password = p.get("password");
    if (!password || blank(*password)) return fail(exchange::missing_parameter("password"));
    const bool password_ok = password->size() >= 7 && password->size() <= 24 &&
                             std::all_of(password->begin(), password->end(),
                                         [](char c) { return ascii_alpha(c) || ascii_digit(c); }) &&
                             std::any_of(password->begin(), password->end(), ascii_alpha) &&
                             std::any_of(password->begin(), password->end(), ascii_digit);
    if (!password_ok) return fail(invalid("password requires 7..24 letters and digits"));
    VORN_TRY(sub_name, p.required("subName"));
    const std::size_t chars = text::char_count(sub_name);
    if (chars < 7 || chars > 32 || has_space(sub_name) || !std::any_of(sub_name.begin(), sub_name.end(), ascii_alpha) ||
        !std::any_of(sub_name.begin(), sub_name.end(), ascii_digit)) {
        return fail(invalid("subName requires 7..32 characters, including letters and digits, without spaces"));
    }
    VORN_TRY(access, p.required("access"));
    for (auto piece : split(access, ',')) {
        if (piece != "Spot" && piece != "Futures" && piece != "Margin") {
            return fail(invalid("access supports Spot, Futures and Margin"));
        }
    }
    return {};
}

Status sub_account_api(const KucoinParams& p) {
    if (auto passphrase = p.get("passphrase")) {
        const std::size_t chars = text::char_count(*passphrase);
        if (chars < 7 || chars > 32 || has_space(*passphrase)) {
            return fail(invalid("passphrase requires 7..32 characters without spaces"));
        }
    }
    if (auto remark = p.get("remark"); remark && text::char_count(*remark) > 24) {
        return fail(invalid("remark must not exceed 24 characters"));
    }
    if (auto whitelist = p.get("ipWhitelist")) {
        const auto pieces = split(*whitelist, ',');
        if (pieces.size() > 20 || !std::all_of(pieces.begin(), pieces.end(), ip_address)) {
            return fail(invalid("ipWhitelist requires at most 20 valid IP addresses"));
        }
    }
    return {};
}

Status uta_transfer(const KucoinParams& p) {
    VORN_TRY_VOID(params::validate_positive_number(p.pairs(), "amount"));
    VORN_TRY_VOID(params::validate_client_oid(p.pairs(), "clientOid"));
    const auto type = p.get("transferType");
    if (type == "SUB_TO_SUB") {
        VORN_TRY_VOID(params::status(p.required("fromUid")));
        VORN_TRY_VOID(params::status(p.required("toUid")));
    } else if (type == "PARENT_TO_SUB") {
        VORN_TRY_VOID(params::status(p.required("toUid")));
    } else if (type == "SUB_TO_PARENT") {
        VORN_TRY_VOID(params::status(p.required("fromUid")));
    }
    if ((p.get("fromAccountType") == "ISOLATED" && p.get("fromAccountTag") == "DEFAULT") ||
        (p.get("toAccountType") == "ISOLATED" && p.get("toAccountTag") == "DEFAULT")) {
        return fail(invalid("isolated account tags require the trading pair"));
    }
    return {};
}

Status uta_ledger_page(const KucoinParams& p) {
    const auto type = p.get("accountType");
    std::uint64_t limit = 500;
    if (type == "SPOT" || type == "UNIFIED") limit = 200;
    else if (type == "FUTURES") limit = 100;
    if (auto size = p.get("pageSize")) {
        auto n = exchange::parse_u64(*size);
        if (!n) return fail(invalid("pageSize must be an integer"));
        if (*n < 1 || *n > limit) return fail(invalid("pageSize exceeds this account type's limit"));
    }
    return {};
}

}  // namespace

bool canonical(std::string_view text) noexcept {
    return text.size() >= 5 && (text.ends_with("-SPOT") || text.ends_with("-SWAP") || text.ends_with("-PERP"));
}

Status validate(std::string_view name, const Params& params) {
    const KucoinParams p(params);
    if (name == "get_convert_quote" || name == "get_convert_limit_quote") {
        if (p.has("fromCurrencySize") == p.has("toCurrencySize")) {
            return fail(invalid("exactly one source or target amount is required"));
        }
    }
    if (name == "get_convert_order_detail" || name == "get_convert_limit_order_detail" ||
        name == "cancel_convert_limit_order") {
        VORN_TRY_VOID(params::status(p.required_any({"orderId", "clientOrderId"})));
    }
    if (auto oid = p.get("clientOrderId"); oid && !oid->empty()) {
        const bool ok = oid->size() <= 40 && std::all_of(oid->begin(), oid->end(), [](char c) {
                            return ascii_alpha(c) || ascii_digit(c) || c == '_' || c == '-';
                        });
        if (!ok) return fail(invalid("clientOrderId must contain at most 40 letters, digits, underscores or hyphens"));
    }
    if (auto from = p.get("fromCurrency"), to = p.get("toCurrency"); from && to && *from == *to) {
        return fail(invalid("conversion currencies must differ"));
    }
    if (name == "set_uta_rate_limit") VORN_TRY_VOID(rate_limit_list(p));
    if (name == "add_uta_sub_account") VORN_TRY_VOID(uta_sub_account(p));
    if (name.find("sub_account_api") != std::string_view::npos) VORN_TRY_VOID(sub_account_api(p));
    VORN_TRY_VOID(time_bounds(p, "startAt", "endAt", "start time must be a nonnegative integer",
                              "end time must be a nonnegative integer"));
    VORN_TRY_VOID(time_bounds(p, "startTime", "endTime", "start time must be a nonnegative integer",
                              "end time must be a nonnegative integer"));
    if (name == "get_uta_orderbook" && p.has("rpiFilter") && p.get("tradeType") != "FUTURES") {
        return fail(invalid("rpiFilter requires FUTURES"));
    }
    if (name == "get_uta_klines") {
        const auto trade_type = p.get("tradeType");
        if (trade_type == "SPOT") {
            if (auto kline = p.get("klineType"); kline && *kline != "TRADE") {
                return fail(invalid("spot klines only support TRADE"));
            }
        } else if (trade_type == "FUTURES") {
            const auto interval = p.get("interval");
            if (interval == "3day" || interval == "6hour") return fail(invalid("interval is not supported for futures"));
        }
    }
    if (name == "get_uta_transfer_quota" && p.get("accountType") == "ISOLATED") {
        VORN_TRY_VOID(params::status(p.required_any({"product_symbol", "symbol"})));
    }
    if (name == "transfer_uta_accounts") VORN_TRY_VOID(uta_transfer(p));
    if (name == "get_spot_account_ledgers" || name == "get_spot_hf_account_ledgers" ||
        name == "get_margin_hf_account_ledgers") {
        if (auto currency = p.get("currency")) {
            const auto pieces = split(*currency, ',');
            if (pieces.size() > 10 || std::any_of(pieces.begin(), pieces.end(), [](auto s) { return blank(s); })) {
                return fail(invalid("currency accepts at most 10 nonempty codes"));
            }
        }
    }
    if (name == "get_uta_account_ledgers") VORN_TRY_VOID(uta_ledger_page(p));
    if (name == "get_classic_account_balances_v2" && p.get("accountType") == "ISOLATED") {
        VORN_TRY_VOID(params::status(p.required("accountSubtype")));
    }
    if (name == "get_margin_currency_risk_limits") {
        const auto isolated = p.get("isIsolated");
        if (isolated && params::bool_value(*isolated) == true) {
            VORN_TRY_VOID(params::status(p.required_any({"product_symbol", "symbol"})));
        } else {
            VORN_TRY_VOID(params::status(p.required("currency")));
        }
    }
    return {};
}

}  // namespace vorn::exchanges::kucoin::rules
