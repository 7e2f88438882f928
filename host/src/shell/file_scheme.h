// The local-file scheme: "pellory-file://localhost/<encoded path>" answers the bytes of that
// regular file, streamed, with its media type, honouring byte ranges; with "?w=<W>&h=<H>" a
// still rendition that fits that box (see docs/page-interface.md). Files that do not start like
// an image, or are larger than any image the viewer can show, fail at once. The image service
// answers; this only translates WebKit's requests to it and its answers back.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "images/image_service.h"

namespace pellory::shell {

// The program's image service: its files, decoders, the road back to the UI thread, the trace.
std::unique_ptr<images::ImageService> make_image_service();

// `pages` is the origin of the program's pages (they may read renditions' headers). `images`
// outlives the web context.
void register_file_scheme(WebKitWebContext* web_context, images::ImageService& images,
                          std::string pages);

#if PELLORY_TEST_HOOKS
// Test builds only: lets pages of `origin` read local files with fetch (a CORS header on every
// answer), so end-to-end tests and benchmarks can look at the bytes and ranges served. The
// program never calls it, and packagers' builds do not have it: its pages only show local files
// as images.
void allow_file_reads_from(std::string origin);
#endif

}  // namespace pellory::shell
