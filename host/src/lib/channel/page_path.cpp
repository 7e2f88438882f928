#include "lib/channel/page_path.h"

#include "fs/fs.h"
#include "lib/base/utf8.h"

namespace pellory {

std::optional<std::string> page_path(const std::string& path) {
  std::string final = fs::final_path(path);
  if (valid_utf8(final)) return final;
  if (std::optional<std::string> folder = fs::parent(final); folder && !folder->empty()) {
    std::string final_folder = fs::final_path(*folder);
    if (valid_utf8(final_folder)) return final_folder;
  }
  // A folder whose own name is not UTF-8, reached through a link whose name is: the path as
  // given still lists that folder.
  if (valid_utf8(path)) return path;
  return std::nullopt;
}

}  // namespace pellory
