// Range headers: whatever the header says, the answer never sends a byte past the file's end,
// a 206 names exactly the bytes it sends, and a 200 sends the whole file.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "../fuzz_check.h"
#include "lib/folders/file_url.h"

using namespace pellory;

namespace {

std::string header_value(const Headers& headers, std::string_view name) {
  std::string found;
  int count = 0;
  for (const auto& [k, v] : headers) {
    if (k == name) {
      found = v;
      ++count;
    }
  }
  FUZZ_CHECK(count <= 1);
  return found;
}

std::uint64_t number(std::string_view s) {
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  FUZZ_CHECK(ec == std::errc() && end == s.data() + s.size());
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the kind of file size (small ones are where the edges are), the next
  // eight give its value; the rest is the header.
  if (size < 9) return 0;
  std::uint64_t raw = 0;
  std::memcpy(&raw, data + 1, sizeof raw);
  std::uint64_t file_size = 0;
  switch (data[0] % 4) {
    case 0:
      file_size = raw % 4;
      break;
    case 1:
      file_size = raw % 100000;
      break;
    case 2:
      file_size = ~std::uint64_t{0} - raw % 4;
      break;
    default:
      file_size = raw;
      break;
  }
  const std::string_view header = fuzz::bytes(data + 9, size - 9);

  const RangeAnswer range = parse_range(header, file_size);
  const ResponseHead head = response_head("image/png", file_size, range);

  FUZZ_CHECK(head.body_start <= file_size);
  FUZZ_CHECK(head.body_length <= file_size - head.body_start);
  FUZZ_CHECK(number(header_value(head.headers, "Content-Length")) == head.body_length);
  const std::string content_range = header_value(head.headers, "Content-Range");
  switch (head.status) {
    case 200:
      FUZZ_CHECK(std::holds_alternative<WholeFile>(range));
      FUZZ_CHECK(head.body_start == 0 && head.body_length == file_size);
      FUZZ_CHECK(content_range.empty());
      break;
    case 206: {
      FUZZ_CHECK(head.body_length > 0);
      const std::string expected = "bytes " + std::to_string(head.body_start) + "-" +
                                   std::to_string(head.body_start + head.body_length - 1) + "/" +
                                   std::to_string(file_size);
      FUZZ_CHECK(content_range == expected);
      break;
    }
    case 416:
      FUZZ_CHECK(head.body_length == 0);
      FUZZ_CHECK(content_range == "bytes */" + std::to_string(file_size));
      break;
    default:
      FUZZ_CHECK(false);
  }
  return 0;
}
