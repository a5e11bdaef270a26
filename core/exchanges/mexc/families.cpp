// The schema-table families (tables/schema_families.json): listen keys,
// wallet addresses, market notices, account settings, dust conversion,
// sub-accounts and self-trade-prevention groups. Each row gives the method,
// host, path and the allowed and required names; the few checks of their
// own are named by the row's "check" member.

#include <arpa/inet.h>

#include <algorithm>
#include <limits>
#include <set>
#include <vector>

#include "error/text.hpp"
#include "exchanges/mexc/client.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::mexc {

namespace {

constexpr std::uint64_t kNoMax = std::numeric_limits<std::uint64_t>::max();

std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return parts;
        start = comma + 1;
    }
}

bool ip_address(std::string_view text) {
    const std::string s(text);
    unsigned char buffer[16];
    return inet_pton(AF_INET, s.c_str(), buffer) == 1 || inet_pton(AF_INET6, s.c_str(), buffer) == 1;
}

Status own_check(std::string_view check, Params& params) {
    const MexcParams p(params);
    if (check == "announcement_limit") {
        if (auto limit = p.get("limit")) {
            if (auto n = params::parse_unsigned(*limit); n && *n % 5 != 0) {
                return fail_message("announcement limit must be a multiple of 5");
            }
        }
    } else if (check == "ip_white_list") {
        const auto parts = split(*p.get("ipWhiteList"));
        if (parts.size() > 20 || !std::all_of(parts.begin(), parts.end(), ip_address)) {
            return fail_message("ipWhiteList requires 1..20 IP addresses");
        }
    } else if (check == "dust_assets") {
        const auto parts = split(*p.get("asset"));
        const std::set<std::string_view> distinct(parts.begin(), parts.end());
        const bool empty = std::any_of(parts.begin(), parts.end(), [](auto s) { return s.empty(); });
        if (parts.size() > 15 || empty || distinct.size() != parts.size()) {
            return fail_message("asset requires 1..15 distinct comma-separated currencies");
        }
    } else if (check == "profit_rate_type") {
        VORN_TRY_VOID(params::validate_enum(params, "type", {"1", "2"}));
    }
    return {};
}

}  // namespace

const exchange::table::Table& schema_family_table() {
    static const auto& table = exchange::table::exchange_table(kExchange, "schema_families");
    return table;
}

Served MexcClient::schema_family_request(const Entry& entry, Params params) const {
    const exchange::table::Row& row = *entry.row;
    std::vector<std::string_view> allowed;
    for (const auto& field : row.fields) allowed.push_back(field.name);
    const MexcParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed(allowed));
    VORN_CO_TRY_VOID(params::validate_u64_range(params, "recvWindow", 1, 60000));
    Params pairs = p.only(allowed);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        for (std::size_t k = i + 1; k < pairs.size(); ++k) {
            if (pairs[i].first == pairs[k].first) co_return fail_message("duplicate MEXC parameter");
        }
    }
    for (const auto& field : row.fields) {
        if (!field.required) continue;
        VORN_CO_TRY(value, p.required(field.name));
        if (text::blank(value)) co_return fail_message(fill("{} cannot be empty", field.name));
    }
    VORN_CO_TRY_VOID(params::validate_u64_range(pairs, "page", 1, kNoMax));
    VORN_CO_TRY_VOID(
        params::validate_u64_range(pairs, "limit", 1, row.name == "get_announcements" ? 100 : 1000));
    VORN_CO_TRY_VOID(params::validate_u64_range(pairs, "startTime", 0, kNoMax));
    VORN_CO_TRY_VOID(params::validate_u64_range(pairs, "endTime", 0, kNoMax));
    const MexcParams copied(pairs);
    if (auto start = copied.get("startTime"), end = copied.get("endTime"); start && end) {
        if (*params::parse_unsigned(*end) < *params::parse_unsigned(*start)) {
            co_return fail_message("startTime exceeds endTime");
        }
    }
    VORN_CO_TRY_VOID(own_check(row.text("check"), pairs));
    std::string path(row.path);
    if (row.text("check") == "profit_rate_type") {
        const std::string type(*copied.get("type"));
        std::erase_if(pairs, [](const auto& pair) { return pair.first == "type"; });
        path.replace(path.find("{type}"), 6, type);
    }
    co_return co_await request(row.method, row.host == "spot", std::move(path), std::move(pairs), std::nullopt,
                               row.is_signed());
}

}  // namespace vorn::exchanges::mexc
