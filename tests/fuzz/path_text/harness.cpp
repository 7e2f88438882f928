// Names and paths as raw bytes: the image filter ignores ASCII case only, the UTF-8 repair
// always gives valid UTF-8 and leaves valid text alone, and normalize_path answers an absolute
// path or its input made valid UTF-8.
#include <cstdint>
#include <string>

#include "../fuzz_check.h"
#include "lib/base/utf8.h"
#include "lib/folders/is_image.h"
#include "lib/folders/normalize_path.h"

using namespace pellory;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::bytes(data, size);

  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  FUZZ_CHECK(is_image(text) == is_image(upper));
  if (is_image(text)) {
    const std::size_t dot = text.rfind('.');
    FUZZ_CHECK(dot != std::string_view::npos);
    // Trailing separators do not count: "a.png/" still names a.png.
    FUZZ_CHECK(is_image(std::string(text) + "/"));
  }

  const std::string repaired = to_valid_utf8(text);
  FUZZ_CHECK(valid_utf8(repaired));
  FUZZ_CHECK((repaired == text) == valid_utf8(text));
  FUZZ_CHECK(to_valid_utf8(repaired) == repaired);

  const std::string path(text);
  const std::string normal = normalize_path(path);
  // The page gets it as JSON text: always UTF-8, even when the path could not be resolved.
  FUZZ_CHECK(valid_utf8(normal));
  FUZZ_CHECK(normal == repaired || (!normal.empty() && normal.front() == '/'));
  return 0;
}
