// The local-file scheme: "pellory-file://localhost/<encoded path>" answers the bytes of that
// regular file, streamed, with its media type, honouring byte ranges; with "?w=<W>&h=<H>" a
// still rendition that fits that box (see docs/page-interface.md). Files that do not start like
// an image, or are larger than any image the viewer can show, fail at once. Every file-system
// call and every decode runs on worker threads; requests finish on the main context.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace pellory::shell {

// `pages` is the origin of the program's pages (they may read renditions' headers).
void register_file_scheme(WebKitWebContext* web_context, std::string pages);

// Test builds only: lets pages of `origin` read local files with fetch (a CORS header on every
// answer), so end-to-end tests and benchmarks can look at the bytes and ranges served. The
// program never calls it: its pages only show local files as images.
void allow_file_reads_from(std::string origin);

}  // namespace pellory::shell
