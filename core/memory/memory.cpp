#include "memory/memory.hpp"

#include <openssl/crypto.h>

namespace vorn::memory {

void secure_wipe(std::span<std::uint8_t> bytes) noexcept {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

}  // namespace vorn::memory
