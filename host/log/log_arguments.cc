#include "host/log/log_arguments.h"

#include <algorithm>
#include <cstring>
#include <memory>

// Texts travel as raw addresses in 8-byte slots.
static_assert(sizeof(const char*) == 8, "the log argument layout assumes 64-bit pointers");

namespace {

constexpr std::size_t kHeaderSize = 2;
constexpr std::size_t kItemSize = 10;  // descriptor, size, 8-byte value
constexpr std::uint8_t kSummaryNoText = 0;
constexpr std::uint8_t kSummaryHasText = 2;

}  // namespace

// The layout is read strictly: our own encoder is the only writer, so any
// deviation means a bug or stray bytes, and guessing would risk following a
// bad address. Only the privacy nibble 0 is accepted; other privacy values
// count as unknown descriptors.
bool hostDecodeLogArguments(std::span<const std::uint8_t> bytes,
                            std::span<HostLogArgument, kHostLogMaxArguments> out,
                            std::size_t& count) {
  count = 0;
  if (bytes.size() < kHeaderSize) return false;
  const std::uint8_t summary = bytes[0];
  const std::size_t declared = bytes[1];
  if (summary != kSummaryNoText && summary != kSummaryHasText) return false;
  if (declared > kHostLogMaxArguments) return false;

  // The items that the bytes hold whole; a count beyond them is refused
  // after those are decoded, as are bytes left over.
  const std::size_t whole = std::min(declared, (bytes.size() - kHeaderSize) / kItemSize);
  const std::uint8_t* item = bytes.data() + kHeaderSize;
  bool sawText = false;
  for (std::size_t i = 0; i < whole; ++i, item += kItemSize) {
    if (item[1] != 8) return false;
    if (item[0] == kHostLogDescriptorInteger) {
      std::int64_t integer;
      std::memcpy(&integer, item + 2, sizeof integer);
      std::construct_at(&out[count++], integer);
    } else if (item[0] == kHostLogDescriptorText) {
      if (summary != kSummaryHasText) return false;
      const char* text;
      std::memcpy(&text, item + 2, sizeof text);
      if (text == nullptr) return false;
      std::construct_at(&out[count++], std::string_view(text));
      sawText = true;
    } else {
      return false;
    }
  }
  if (whole != declared || bytes.size() != kHeaderSize + declared * kItemSize) return false;
  return sawText == (summary == kSummaryHasText);
}

bool hostDecodeLogArguments(std::span<const std::uint8_t> bytes,
                            std::vector<HostLogArgument>& out) {
  std::array<HostLogArgument, kHostLogMaxArguments> decoded;
  std::size_t count = 0;
  const bool ok = hostDecodeLogArguments(bytes, decoded, count);
  out.assign(decoded.begin(), decoded.begin() + static_cast<std::ptrdiff_t>(count));
  return ok;
}
