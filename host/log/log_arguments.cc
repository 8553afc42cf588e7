/*
 * Decodes a message's argument bytes into a growable vector by way of the fixed-buffer decoder.
 */
#include "host/log/log_arguments.h"

#include <array>
#include <cstddef>

bool hostDecodeLogArguments(std::span<const std::uint8_t> bytes,
                            std::vector<HostLogArgument>& out) {
  std::array<HostLogArgument, kHostLogMaxArguments> decoded;
  std::size_t count = 0;
  const bool ok = hostDecodeLogArguments(bytes, decoded, count);
  // Keeps only the arguments decoded, so on false `out` holds those before the fault.
  out.assign(decoded.begin(), decoded.begin() + static_cast<std::ptrdiff_t>(count));
  return ok;
}
