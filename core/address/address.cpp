#include "address/address.hpp"

#include "encoding/encoding.hpp"

namespace vorn::address {

Result<std::string> address_to_bytes(std::string_view text) {
    if (text.size() >= 2 && text.substr(0, 2) == "0x") text.remove_prefix(2);
    auto bytes = encoding::hex_decode(text);
    if (!bytes) return fail_message("invalid hexadecimal address: " + bytes.error().text());
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace vorn::address
