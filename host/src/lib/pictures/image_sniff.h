// What kind of image a file's first bytes say it is, and the header facts the host needs before
// deciding how to serve it: no pixels are decoded here, so this is safe on any bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace pellory {

enum class ImageKind { Unknown, Jpeg, Png, Gif, Webp, Avif, Bmp, Ico, Svg };

// How many leading bytes are read first: they settle every binary kind, and SVG unless its
// prologue runs on (see `svg_prologue_open`).
inline constexpr std::size_t kSniffBytes = 4096;

// How far into a file an SVG's root element may start. The prologue before it (comments, a
// document type with its entities, metadata in processing instructions) has no length limit in
// XML, but a file that is nothing but prologue for longer than this is not taken for an image.
inline constexpr std::size_t kSvgPrologueBytes = 1u << 20;

// The kind the bytes start like, Unknown when they start like none of them. SVG is text: a
// UTF-8 byte-order mark, white space, an XML declaration, processing instructions, comments and
// a document type may come before "<svg" (or "<prefix:svg"); the root is looked for in the first
// kSvgPrologueBytes.
ImageKind sniff_image(std::span<const std::uint8_t> head);

// True when `head`, the first bytes of a longer file, ends inside what may still be an SVG's
// prologue (or its root element's name): the root may lie further on, and sniff_image should be
// given more, up to kSvgPrologueBytes.
bool svg_prologue_open(std::span<const std::uint8_t> head);

// The kind the extension names (ASCII case ignored), Unknown for any other.
ImageKind kind_of_extension(std::string_view path);

// The media type served for a kind; application/octet-stream for Unknown.
std::string_view media_type_of_kind(ImageKind kind);

struct ImageSize {
  int width = 0;
  int height = 0;
  bool operator==(const ImageSize&) const = default;
};

// The canvas size a GIF's header declares, nullopt when too short.
std::optional<ImageSize> gif_size(std::span<const std::uint8_t> bytes);

// True when a GIF holds more than one frame. Walks the block structure, never past the end.
bool gif_is_animated(std::span<const std::uint8_t> bytes);

// A WebP's canvas size and whether it is animated (VP8X with the animation flag), read from its
// first chunk; nullopt when that chunk is not one of VP8, VP8L, VP8X or is cut short.
struct WebpHeader {
  ImageSize size;
  bool animated = false;
};
std::optional<WebpHeader> webp_header(std::span<const std::uint8_t> bytes);

// True when a PNG is animated: an animation control chunk (acTL) before its first image data.
// Walks the chunks, never past the end; false when cut short before either.
bool png_is_animated(std::span<const std::uint8_t> bytes);

// True when an AVIF is played as an image sequence rather than shown as its still primary image:
// its major brand is "avis", or another than "avif" with "avis" among the compatible brands (the
// choice libavif makes, and with it the engine).
bool avif_is_sequence(std::span<const std::uint8_t> bytes);

// The size a PNG's IHDR declares, nullopt when cut short.
std::optional<ImageSize> png_size(std::span<const std::uint8_t> bytes);

// True when an ICO or CUR directory and every image it lists (offset and length) lie inside the
// bytes given. A decoder reads on up to an image's offset before it can tell the file is short,
// so a directory pointing past the end must not reach one.
bool ico_entries_inside(std::span<const std::uint8_t> bytes);

// True when a BMP's info header and the start of its pixels (the file header's offset) lie inside
// the bytes given. GdkPixbuf's loader grows a buffer up to the pixels' offset before it checks the
// file's length.
bool bmp_parts_inside(std::span<const std::uint8_t> bytes);

}  // namespace pellory
