#include "address/address.hpp"

#include "crypto/crypto.hpp"

namespace vorn::address {

Result<std::string> address_to_bytes(std::string_view text) {
    if (text.size() >= 2 && text.substr(0, 2) == "0x") text.remove_prefix(2);
    auto bytes = crypto::decode_hex(text);
    if (!bytes) return fail_message("invalid hexadecimal address: " + bytes.error());
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace vorn::address
