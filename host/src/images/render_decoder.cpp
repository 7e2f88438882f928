// The image service's decoders: those of render/, called as they are.
#include <utility>

#include "images/image_decoder.h"
#include "render/colour_profile.h"

namespace pellory::images {

namespace {

// Keeps no state of its own: each override passes its arguments straight to a free function and
// returns that function's result unchanged.
class RenderDecoder final : public ImageDecoder {
 public:
  Result<Rendition> render(Span file, ImageSize box) override { return render_image(file, box); }
  std::optional<Rendition> embedded_thumbnail(Span head, ImageSize box) override {
    return render_embedded_thumbnail(head, box);
  }
  Result<DecodedImage> decode_for(Span file, ImageSize cover) override {
    // The qualifier matters: inside the class the bare name finds this member first, so the call
    // would recurse without end.
    return pellory::decode_for(file, cover);
  }
  std::optional<Result<Rendition>> finish(DecodedImage decoded, ImageSize box) override {
    // The parameter is this call's own object, so it can be given up here; the caller keeps its
    // image unless it moved it in.
    return finish_rendition(std::move(decoded), box);
  }
  bool changes_colours(ImageKind kind, Span head) override {
    return pellory::changes_colours(kind, head);
  }
  Result<ImageSize> natural_size(Span head) override { return image_natural_size(head); }
  Result<EncodedTile> render_tile(TileRequest t, TileBands& bands, const std::string& identity,
                                  const std::function<Result<Bytes>()>& read) override {
    return pellory::render_tile(t, bands, identity, read);
  }
  Result<int> decode_centre_bands(TileBands& bands, const std::string& identity, ImageSize reach,
                                  const std::function<Result<Bytes>()>& read) override {
    return pellory::decode_centre_bands(bands, identity, reach, read);
  }
};

}  // namespace

std::unique_ptr<ImageDecoder> render_decoder() {
  // A new object for each call, owned by the caller, who sees only the interface.
  return std::make_unique<RenderDecoder>();
}

}  // namespace pellory::images
