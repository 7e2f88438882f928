#include "lib/normalize_path.h"

#include "fs/fs.h"

namespace pellory {

std::string normalize_path(const std::string& path) {
  return fs::final_path(path);
}

}  // namespace pellory
