#include "render/jpeg_region.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

namespace pellory {

namespace {

// Pixels decoded past each side of the rectangle, at the output's scale: more than the widest
// reach of an upsampler (one sample of a colour plane subsampled 4 times).
constexpr int kMargin = 16;

struct ErrorJump {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void on_error(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<ErrorJump*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  std::longjmp(e->jump, 1);
}

// Warnings (damaged data, a file cut short) are not errors: the decoder goes on with what it
// recovers, as a browser shows it.
void on_message(j_common_ptr, int) {}

// The decoder's state; destroyed whatever way the decode ends.
struct Decompress {
  jpeg_decompress_struct info{};
  ErrorJump error{};
  bool made = false;
  ~Decompress() {
    if (made) jpeg_destroy_decompress(&info);
  }
};

// The decode proper. Only plain data lives between setjmp and the calls that may jump: nothing
// with a destructor is skipped. Rows land in `out`, already sized for `rect`. An error text, or
// empty when done.
void decode_into(Decompress& d, std::span<const std::uint8_t> jpeg, int eighths, PixelRect rect,
                 std::uint8_t* out, std::uint8_t* row, std::size_t row_capacity, bool* ok) {
  *ok = false;
  jpeg_decompress_struct& info = d.info;
  if (setjmp(d.error.jump) != 0) return;
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return;
  info.scale_num = static_cast<unsigned>(eighths);
  info.scale_denom = 8;
  info.out_color_space = JCS_RGB;
  // As the whole-image decode of renditions does it: accurate DCT, smooth upsampling.
  info.dct_method = JDCT_ISLOW;
  info.do_fancy_upsampling = TRUE;
  jpeg_start_decompress(&info);
  if (info.output_components != 3) return;
  if (rect.x + rect.width > static_cast<int>(info.output_width) ||
      rect.y + rect.height > static_cast<int>(info.output_height)) {
    return;
  }
  // Smooth upsampling of the colour reads the samples on either side: at the edge of a crop it
  // would repeat the edge instead, so the crop reaches a margin past the rectangle, and starts
  // on a block boundary at or left of that.
  const int left = std::max(0, rect.x - kMargin);
  const int right = std::min(static_cast<int>(info.output_width), rect.x + rect.width + kMargin);
  JDIMENSION xoffset = static_cast<JDIMENSION>(left);
  JDIMENSION width = static_cast<JDIMENSION>(right - left);
  jpeg_crop_scanline(&info, &xoffset, &width);
  if (static_cast<std::size_t>(info.output_width) * 3 > row_capacity) return;
  const int skip_left = rect.x - static_cast<int>(xoffset);
  if (rect.y > 0) jpeg_skip_scanlines(&info, static_cast<JDIMENSION>(rect.y));
  const std::size_t out_row = static_cast<std::size_t>(rect.width) * 3;
  for (int y = 0; y < rect.height; ++y) {
    JSAMPROW rows[1] = {row};
    if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
    std::memcpy(out + y * out_row, row + static_cast<std::size_t>(skip_left) * 3, out_row);
  }
  // The rest is not needed: abort rather than finish, which would read it.
  jpeg_abort_decompress(&info);
  *ok = true;
}

}  // namespace

Result<Pixels> jpeg_decode_region(std::span<const std::uint8_t> jpeg, int eighths, PixelRect rect) {
  if (eighths < 1 || eighths > 8) return Error{"a JPEG scales by 1/8 to 8/8"};
  if (rect.x < 0 || rect.y < 0 || rect.width < 1 || rect.height < 1) {
    return Error{"an empty region"};
  }
  Decompress d;
  d.info.err = jpeg_std_error(&d.error.mgr);
  d.error.mgr.error_exit = on_error;
  d.error.mgr.emit_message = on_message;
  jpeg_create_decompress(&d.info);
  d.made = true;
  Pixels out{rect.width, rect.height, 3, {}};
  out.data.assign(static_cast<std::size_t>(rect.width) * rect.height * 3, 0);
  // The cropped row is at most the rectangle with its margins, widened to whole blocks (32
  // pixels of an 8/8 scale with 4x subsampling).
  std::vector<std::uint8_t> row(static_cast<std::size_t>(rect.width + 2 * kMargin + 64) * 3);
  bool ok = false;
  decode_into(d, jpeg, eighths, rect, out.data.data(), row.data(), row.size(), &ok);
  if (!ok) {
    const std::string why = d.error.message[0] != '\0' ? d.error.message : "not inside the image";
    return Error{"cannot decode the JPEG region: " + why};
  }
  return out;
}

}  // namespace pellory
