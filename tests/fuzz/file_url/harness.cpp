// Local-file URLs: any text decodes to nothing or to an absolute path without NUL that encodes
// back to a URL naming the same path; any absolute NUL-free path survives the round trip.
#include <cstdint>

#include "../fuzz_check.h"
#include "lib/folders/file_url.h"

using namespace pellory;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::bytes(data, size);

  // The text as a whole URL.
  if (const auto path = file_url_path(text)) {
    FUZZ_CHECK(!path->empty() && path->front() == '/');
    FUZZ_CHECK(path->find('\0') == std::string::npos);
    FUZZ_CHECK(file_url_path(file_url(*path)) == path);
  }
  // The text after the prefix, as the page would build it from a hand-made path.
  const std::string url = std::string(kFileUrlPrefix) + std::string(text);
  if (const auto path = file_url_path(url)) FUZZ_CHECK(file_url_path(file_url(*path)) == path);

  // The text as a path.
  const std::string encoded = file_url(text);
  FUZZ_CHECK(encoded.find_first_of("?#\0/ ", kFileUrlPrefix.size(), 5) == std::string::npos);
  const auto back = file_url_path(encoded);
  const bool absolute = !text.empty() && text.front() == '/';
  const bool has_nul = text.find('\0') != std::string_view::npos;
  if (absolute && !has_nul) {
    FUZZ_CHECK(back && *back == text);
  } else {
    FUZZ_CHECK(!back);
  }

  // The media type is one of the table's or the fallback, for any name.
  const std::string_view type = media_type(text);
  FUZZ_CHECK(type.starts_with("image/") || type == "application/octet-stream");
  return 0;
}
