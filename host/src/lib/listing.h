// The list_images command: the images and visible sub-folders of the folder a path designates.
#pragma once

#include <string>

#include "lib/listing_types.h"
#include "lib/result.h"

namespace pellory {

// The Listing of the folder that `path` designates: the path itself when it is a directory,
// else its lexical parent. Fails with "no parent directory: <path>" or, when the folder cannot be
// enumerated, "<folder as chosen>: <system message> (os error N)". Nothing is listed partially.
Result<Listing> build_listing(const std::string& path);

// build_listing encoded as the command's JSON answer.
Result<std::string> list_images(const std::string& path);

}  // namespace pellory
