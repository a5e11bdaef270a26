// The internal transfer between two accounts of one wallet: a transfer
// object the wallet has signed, checked for form and forwarded unchanged.

#include <algorithm>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/arcus/client.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::arcus {

namespace {

// A JSON number holding an unsigned integer.
std::optional<std::uint64_t> index_of(const json::Value* v) {
    // Only a JSON number that as_u64 accepts counts as an index, so the string "1" is rejected.
    if (!v || !v->is_number()) return std::nullopt;
    return v->as_u64();
}

// 66 characters are "0x" plus 64 hex digits, which is one 32-byte word.
bool signature_word(const json::Value* v) {
    const std::string* s = v ? v->if_string() : nullptr;
    return s && s->size() == 66 && s->starts_with("0x") && params::all_hex(std::string_view(*s).substr(2));
}

}  // namespace

// The signed transfer is parsed only so it can be checked, and the same object is then posted
// unchanged. Nothing is signed here.
Task<ValidatedResponse> ArcusClient::submit_internal_transfer_request(Params pairs) const {
    const ParamMap map = params::collect(pairs);
    // signed_transfer_json is the only parameter accepted, so any other key is rejected.
    for (const auto& [k, v] : map) {
        if (k != "signed_transfer_json") co_return fail_message("unknown Arcus internal transfer parameter");
    }
    VORN_CO_TRY(text, params::required(map, "signed_transfer_json"));
    auto parsed = json::parse_raw(text);
    if (!parsed) co_return fail_message(fill("invalid transfer JSON: {}", parsed.error()));
    if (!parsed->is_object()) co_return fail_message("Arcus internal transfer must be an object");
    const json::Value& t = *parsed;

    const auto* address = t.get("ethereumAddress");
    if (!address || !address->is_string()) co_return fail_message("transfer ethereumAddress is required");
    if (!params::is_address(address->as_string())) co_return fail_message("invalid transfer ethereumAddress");
    // The address is compared case-insensitively, and only when a wallet address is configured.
    if (wallet_address_ && !text::ascii_iequals(address->as_string(), *wallet_address_)) {
        co_return fail_message("transfer ethereumAddress does not match configured wallet");
    }
    const auto from = index_of(t.get("fromAccountIndex"));
    if (!from) co_return fail_message("fromAccountIndex is required");
    const auto to = index_of(t.get("toAccountIndex"));
    if (!to) co_return fail_message("toAccountIndex is required");
    // Both indexes must lie in 0 to 9 and must differ, so a transfer from 3 to 3 fails.
    if (*from == *to || *from > 9 || *to > 9) co_return fail_message("transfer account indexes must differ and be 0..=9");

    const auto* amount = t.get("amount");
    if (!amount || !amount->is_string()) co_return fail_message("transfer amount is required");
    const std::string& a = amount->as_string();
    // Only plain digits are accepted, so "1.5", "-1" and "+1" fail. parse_i64 then rejects values
    // beyond the signed 64-bit range, and "000" fails as zero.
    if (a.empty() || !std::all_of(a.begin(), a.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        co_return fail_message("transfer amount must be decimal quote quantums");
    }
    auto quantums = exchange::parse_i64(a);
    if (!quantums) co_return fail_message("invalid transfer amount");
    if (*quantums == 0) co_return fail_message("transfer amount must be positive quote quantums");

    const auto* nonce = t.get("nonce");
    if (!nonce || !nonce->is_string()) co_return fail_message("transfer nonce is required");
    // Only the nonce's length (1 to 64 characters) is checked, not its content.
    if (nonce->as_string().empty() || nonce->as_string().size() > 64) {
        co_return fail_message("transfer nonce must be 1..=64 characters");
    }
    const auto* signature = t.get("signature");
    if (!signature || !signature->is_object()) co_return fail_message("transfer signature is required");
    for (std::string_view part : {"r", "s"}) {
        if (!signature_word(signature->get(part))) co_return fail_message(fill("transfer signature {} must be 32-byte hex", part));
    }
    const auto* v = signature->get("v");
    // v must be exactly the lowercase text "0x1b" or "0x1c"; a numeric v is rejected.
    if (!v || !v->is_string() || (v->as_string() != "0x1b" && v->as_string() != "0x1c")) {
        co_return fail_message("transfer signature v must be 0x1b or 0x1c");
    }
    // The parsed object, unchanged, is posted to /v1/transfer through execute.
    http::HttpRequest request(http::HttpMethod::Post, base_url_, "/v1/transfer");
    request.set_json(std::move(*parsed));
    co_return co_await execute(std::move(request));
}

}  // namespace vorn::exchanges::arcus
