// The path the page is sent for a file or folder the user named: on the command line, by a later
// launch, by a drop or in the Open dialog.
#pragma once

#include <optional>
#include <string>

namespace pellory {

// The final path of `path` (absolute, links resolved), the form the listing gives its entries,
// so that the page finds the very file in the listing of its folder. A final path that is not
// UTF-8 cannot travel as text: then the folder that holds it, whose listing counts the names it
// could not show. When that folder's path is not UTF-8 either, the path as given if it is, else
// nothing. A path that cannot be resolved is taken as given.
std::optional<std::string> page_path(const std::string& path);

}  // namespace pellory
