// Agent sub-accounts of the classic and the unified account.

#include "exchanges/bitget/families.hpp"

namespace vorn::exchanges::bitget {

namespace {

// True only when every character is an ASCII lowercase letter; an empty text also returns true, so
// emptiness is left to the nonempty checks in agent_sub_account.
bool lower_letters(std::string_view text) {
    for (char c : text) {
        if (c < 'a' || c > 'z') return false;
    }
    return true;
}

// Accepts ASCII letters of either case and digits and nothing else; like lower_letters, an empty
// text returns true.
bool letters_and_digits(std::string_view text) {
    for (char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!ok) return false;
    }
    return true;
}

// Shared by both rows, so each check runs before any request. Names outside op.sent are rejected,
// username and passphrase must be nonempty, and both are shape-checked locally. The body is built
// from the sent names and posted to the row's own path. Example: username "abc" with passphrase
// "abcd1234" passes, while "Abc", a 21-letter name or a 7-character passphrase fails.
Planned agent_sub_account(const BitgetClient&, const FamilyOp& op, const BitgetParams& params) {
    VORN_TRY_VOID(params.ensure_allowed(NameList(op.sent), false));
    VORN_TRY(username, params::nonempty(params.pairs(), "username"));
    VORN_TRY(passphrase, params::nonempty(params.pairs(), "passphrase"));
    if (username.size() > 20 || !lower_letters(username)) {
        return fail_message("username requires 1..20 lowercase ASCII letters");
    }
    if (passphrase.size() < 8 || passphrase.size() > 32 || !letters_and_digits(passphrase)) {
        return fail_message("passphrase requires 8..32 ASCII letters and digits");
    }
    return BitgetCall::post(op.path, params.body(NameList(op.sent)));
}

// The two rows differ only in name and path: both send username, passphrase and note, and both
// plan through agent_sub_account.
const FamilyOp kOps[] = {
    {.name = "create_classic_agent_sub_account", .method = HttpMethod::Post,
     .path = "/api/v2/user/create-agent-subaccount", .sent = "username passphrase note", .plan = agent_sub_account},
    {.name = "create_uta_agent_sub_account", .method = HttpMethod::Post, .path = "/api/v3/user/sub-account/agent-create",
     .sent = "username passphrase note", .plan = agent_sub_account},
};

}  // namespace

std::span<const FamilyOp> subaccount_ops() { return kOps; }

}  // namespace vorn::exchanges::bitget
