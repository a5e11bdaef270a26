// Transfers: the transferable amount of an account (transfer quotas) and
// the universal transfer between accounts, sub-accounts and the parent.

#include <algorithm>

#include "error/text.hpp"
#include "exchanges/kucoin/account.hpp"
#include "exchanges/kucoin/families.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::kucoin {

namespace {

using text::blank;

// The account types accepted on either side of a universal transfer. validate_account_tag matches
// against this list exactly and case-sensitively, so "main" is refused while "MAIN" passes.
constexpr std::string_view kAccountTypes[] = {"MAIN",     "TRADE",    "MARGIN",    "UNIFIED",
                                              "CONTRACT", "ISOLATED", "MARGIN_V2", "ISOLATED_V2"};
// The quota lookup accepts a narrower set than transfers do: UNIFIED and CONTRACT are absent here,
// so they are refused before the request is built.
constexpr std::string_view kQuotaAccountTypes[] = {"MAIN", "TRADE", "MARGIN", "ISOLATED", "MARGIN_V2", "ISOLATED_V2"};
// flex_transfer falls back to INTERNAL when the caller names no transfer type.
// validate_transfer_parties sets its user-id rules from these four values.
constexpr std::string_view kTransferTypes[] = {"INTERNAL", "PARENT_TO_SUB", "SUB_TO_PARENT", "SUB_TO_SUB"};

// A linear search for an exact match. The array size is deduced, so each constant list above can
// be passed without a separate length.
template <std::size_t N>
bool one_of(const std::string_view (&values)[N], std::string_view v) {
    return std::find(std::begin(values), std::end(values), v) != std::end(values);
}

// A parameter counts only when it is present and not blank, so an all-space toUserId is reported
// as missing rather than sent.
bool has_value(const KucoinParams& p, std::string_view name) {
    auto v = p.get(name);
    return v && !blank(*v);
}

VornError not_supported(std::string_view name, std::string_view type) {
    return VornError::message(vorn::fill("KuCoin parameter {} is not supported for {} transfers", name, type));
}

// The checks run in a fixed order: unknown names, then the account type (from "account_type" or
// its alias "type"), then currency. A bad type is therefore reported even when currency is also
// missing.
Result<KucoinCall> transfer_quotas(const KucoinClient&, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"currency", "account_type", "type", "tag"}));
    VORN_TRY(account_type, p.required_any({"account_type", "type"}));
    if (!one_of(kQuotaAccountTypes, account_type)) {
        return fail_message(concat("unsupported KuCoin account type: ", account_type));
    }
    VORN_TRY(currency, p.required("currency"));
    Params query{{"currency", std::string(currency)}, {"type", std::string(account_type)}};
    if (auto tag = p.get("tag")) query.emplace_back("tag", std::string(*tag));
    return KucoinCall::get(KucoinMarket::Spot, "/api/v1/accounts/transferable", std::move(query));
}

// Validation runs before any body is built: allowed names, a positive amount, clientOid length,
// transfer type, the parties, V2 account types, and then both account tags.
Result<KucoinCall> flex_transfer(const KucoinClient&, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"clientOid", "currency", "amount", "fromUserId", "fromAccountType",
                                    "fromAccountTag", "transfer_type", "type", "toUserId", "toAccountType",
                                    "toAccountTag"}));
    VORN_TRY_VOID(params::validate_positive_number(params, "amount"));
    // clientOid may be at most 128 characters. When it is absent, a generated id is sent in its
    // place.
    VORN_TRY_VOID(params::validate_text_length(params, "clientOid", 128, true));
    const std::string transfer_type(p.get_any({"transfer_type", "type"}).value_or("INTERNAL"));
    if (!one_of(kTransferTypes, transfer_type)) {
        return fail_message(concat("unsupported KuCoin transfer type: ", transfer_type));
    }
    // The parties are checked before the account types. A PARENT_TO_SUB call without toUserId
    // therefore fails on that, even if its account types are also wrong.
    VORN_TRY_VOID(account::validate_transfer_parties(params, transfer_type));
    VORN_TRY_VOID(account::validate_transfer_account_versions(params, transfer_type));
    VORN_TRY_VOID(account::validate_account_tag(params, "fromAccountType", "fromAccountTag"));
    VORN_TRY_VOID(account::validate_account_tag(params, "toAccountType", "toAccountTag"));
    json::Object body;
    const auto oid = p.get("clientOid");
    body.push_back("clientOid", json::Value(oid ? std::string(*oid) : params::generate_client_oid()));
    body.push_back("type", json::Value(transfer_type));
    // These four fields must be present. amount was already checked as positive, and both account
    // types were checked by validate_account_tag, so these lookups fail only on a missing
    // currency.
    for (std::string_view name : {"currency", "amount", "fromAccountType", "toAccountType"}) {
        VORN_TRY(value, p.required(name));
        body.push_back(std::string(name), json::Value(value));
    }
    // Optional fields are copied only when given. Which of them may appear was already settled by
    // validate_transfer_parties and the tag checks.
    for (std::string_view name : {"fromUserId", "fromAccountTag", "toUserId", "toAccountTag"}) {
        if (auto value = p.get(name)) body.push_back(std::string(name), json::Value(*value));
    }
    return KucoinCall::post(KucoinMarket::Spot, "/api/v3/accounts/universal-transfer", json::Value(std::move(body)));
}

// These are the operation names callers dispatch on; transfer_ops exposes this table.
constexpr KucoinOp kOps[] = {
    {"get_transfer_quotas", transfer_quotas},
    {"flex_transfer", flex_transfer},
};

}  // namespace

namespace account {

// A missing or blank type fails as a missing parameter. An unknown type fails with the parameter
// name and value. Only ISOLATED and ISOLATED_V2 require the matching tag, and a tag given for
// other types is not checked here.
Status validate_account_tag(const Params& params, std::string_view type_name, std::string_view tag_name) {
    const KucoinParams p(params);
    auto type = p.get(type_name);
    if (!type || blank(*type)) return fail(exchange::missing_parameter(type_name));
    if (!one_of(kAccountTypes, *type)) return fail_message(vorn::fill("unsupported KuCoin {}: {}", type_name, *type));
    if ((*type == "ISOLATED" || *type == "ISOLATED_V2") && !has_value(p, tag_name)) {
        return fail(exchange::missing_parameter(tag_name));
    }
    return {};
}

// For each transfer type, a user id is either required (non-blank) or must be absent. INTERNAL
// takes neither, PARENT_TO_SUB only toUserId, SUB_TO_PARENT only fromUserId, and SUB_TO_SUB both.
// Any other type passes unchecked here.
Status validate_transfer_parties(const Params& params, std::string_view transfer_type) {
    const KucoinParams p(params);
    if (transfer_type == "INTERNAL") {
        if (p.has("fromUserId")) return fail(not_supported("fromUserId", transfer_type));
        if (p.has("toUserId")) return fail(not_supported("toUserId", transfer_type));
    } else if (transfer_type == "PARENT_TO_SUB") {
        if (!has_value(p, "toUserId")) return fail(exchange::missing_parameter("toUserId"));
        if (p.has("fromUserId")) return fail(not_supported("fromUserId", transfer_type));
    } else if (transfer_type == "SUB_TO_PARENT") {
        if (!has_value(p, "fromUserId")) return fail(exchange::missing_parameter("fromUserId"));
        if (p.has("toUserId")) return fail(not_supported("toUserId", transfer_type));
    } else if (transfer_type == "SUB_TO_SUB") {
        if (!has_value(p, "fromUserId")) return fail(exchange::missing_parameter("fromUserId"));
        if (!has_value(p, "toUserId")) return fail(exchange::missing_parameter("toUserId"));
    }
    return {};
}

// V2 margin account types are allowed only for INTERNAL transfers. For example, SUB_TO_SUB with
// fromAccountType MARGIN_V2 fails naming fromAccountType.
Status validate_transfer_account_versions(const Params& params, std::string_view transfer_type) {
    if (transfer_type == "INTERNAL") return {};
    const KucoinParams p(params);
    for (std::string_view name : {"fromAccountType", "toAccountType"}) {
        auto v = p.get(name);
        if (v && (*v == "MARGIN_V2" || *v == "ISOLATED_V2")) {
            return fail_message(
                vorn::fill("KuCoin {} cannot use a V2 margin account type for {} transfers", name, transfer_type));
        }
    }
    return {};
}

std::span<const KucoinOp> transfer_ops() { return kOps; }

}  // namespace account
}  // namespace vorn::exchanges::kucoin
