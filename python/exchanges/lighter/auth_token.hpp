#pragma once
// create_auth_token(deadline=None, api_key_index=None) of LighterHttpClient
// and LighterPrivateWebSocketClient: the arguments, and the token made by
// whichever of the owner's four makers they call for.

#include <cstdint>
#include <optional>
#include <string>

#include "error/error.hpp"
#include "lib/binding.hpp"

namespace vorn_native::lighter_auth {

struct TokenArgs {
    std::optional<std::uint64_t> deadline;
    std::optional<std::uint64_t> key_index;
};

// The arguments of create_auth_token, or nullopt with the Python error set.
inline std::optional<TokenArgs> token_args(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[2] = {nullptr, nullptr};
    if (!parse_args("create_auth_token", args, nargs, kwnames, {"deadline", "api_key_index"}, 0, a)) return std::nullopt;
    auto deadline = arg_opt_u64(a[0], "deadline");
    if (!deadline) return std::nullopt;
    auto key_index = arg_opt_u64(a[1], "api_key_index");
    if (!key_index) return std::nullopt;
    return TokenArgs{*deadline, *key_index};
}

// The token of `owner` (a LighterClient or a LighterPrivateWebSocket) with
// the caller's deadline and key index where given.
template <class Owner>
vorn::Result<std::string> token(const Owner& owner, std::optional<std::uint64_t> deadline,
                                std::optional<std::uint64_t> key_index) {
    if (deadline && key_index) return owner.create_auth_token_with_deadline_and_api_key_index(*deadline, *key_index);
    if (deadline) return owner.create_auth_token_with_deadline(*deadline);
    if (key_index) return owner.create_auth_token_with_api_key_index(*key_index);
    return owner.create_auth_token();
}

}  // namespace vorn_native::lighter_auth
