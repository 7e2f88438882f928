// Image headers as the host reads them before any decoding: on any bytes, the EXIF orientation
// is 1..8, an embedded thumbnail lies inside the bytes, the sniffers and size readers stay inside
// the bytes (ASan sees every read past them) and answer consistently with the kind the bytes start
// like; the rendition query is a box in range or nothing; the keys of a cached thumbnail are read
// from inside its bytes; the camera facts are texts of valid UTF-8 within bounds, rationals
// with a denominator, sizes above zero, and their JSON is an object of exactly ten members.
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "../fuzz_check.h"
#include "lib/base/utf8.h"
#include "lib/pictures/exif_facts.h"
#include "lib/pictures/exif_orientation.h"
#include "lib/pictures/exif_thumbnail.h"
#include "lib/pictures/image_sniff.h"
#include "lib/pictures/rendition_query.h"
#include "lib/pictures/thumbnail_cache.h"

using namespace pellory;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);

  const int jpeg = jpeg_exif_orientation(bytes);
  FUZZ_CHECK(jpeg >= 1 && jpeg <= 8);
  const int tiff = tiff_orientation(bytes);
  FUZZ_CHECK(tiff >= 1 && tiff <= 8);

  // A camera's embedded thumbnail lies inside the bytes and starts like a JPEG.
  for (const auto thumb : {jpeg_exif_thumbnail(bytes), tiff_thumbnail(bytes)}) {
    if (thumb.empty()) continue;
    FUZZ_CHECK(thumb.data() >= bytes.data() && thumb.data() + thumb.size() <= bytes.data() + size);
    FUZZ_CHECK(thumb.size() >= 4 && thumb[0] == 0xFF && thumb[1] == 0xD8);
  }

  for (const ExifFacts& facts : {jpeg_exif_facts(bytes), tiff_facts(bytes)}) {
    for (const auto* text : {&facts.make, &facts.model, &facts.lens, &facts.taken}) {
      if (!*text) continue;
      FUZZ_CHECK(!(*text)->empty() && valid_utf8(**text));
      // Cut at kMaxExifText bytes; each ill-formed byte may have become three.
      FUZZ_CHECK((*text)->size() <= 3 * kMaxExifText);
    }
    for (const auto* f : {&facts.exposure, &facts.f_number, &facts.focal_length}) {
      if (*f) FUZZ_CHECK((*f)->den != 0);
    }
    if (facts.iso) FUZZ_CHECK(*facts.iso != 0);
    if (facts.pixels) FUZZ_CHECK(facts.pixels->width > 0 && facts.pixels->height > 0);
    const std::string json = exif_facts_json(facts);
    rapidjson::Document doc;
    doc.Parse(json.data(), json.size());
    FUZZ_CHECK(!doc.HasParseError() && doc.IsObject() && doc.MemberCount() == 10);
  }

  const ImageKind kind = sniff_image(bytes);
  FUZZ_CHECK(sniff_image(bytes.first(std::min(size, kSniffBytes))) == kind);
  const std::string_view type = media_type_of_kind(kind);
  FUZZ_CHECK(kind == ImageKind::Unknown ? type == "application/octet-stream"
                                        : type.starts_with("image/"));
  (void)gif_size(bytes);
  (void)gif_is_animated(bytes);
  (void)webp_header(bytes);
  (void)png_size(bytes);

  // A thumbnail another program left in the shared cache is outside input too.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto keys = read_thumbnail_keys(text)) {
    if (keys->uri) FUZZ_CHECK(text.find(*keys->uri) != std::string_view::npos);
    if (keys->mtime) FUZZ_CHECK(text.find(*keys->mtime) != std::string_view::npos);
  }

  const std::string url =
      "pellory-file://localhost/%2Fa.png?" + std::string(reinterpret_cast<const char*>(data), size);
  const auto box = rendition_box(url);
  if (box && box.value()) {
    const ImageSize s = *box.value();
    FUZZ_CHECK(s.width >= 1 && s.width <= kMaxBoxSide && s.height >= 1 && s.height <= kMaxBoxSide);
  }
  return 0;
}
