#pragma once
// Handling secret bytes in memory. The lowest layer: the codecs and the
// signers both use it, and it uses no other module.

#include <cstdint>
#include <span>

namespace vorn::memory {

// Overwrites secret bytes with zeros in a way the compiler may not drop.
void secure_wipe(std::span<std::uint8_t> bytes) noexcept;

}  // namespace vorn::memory
