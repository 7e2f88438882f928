// The program's own argument list, as the platform hands it over.
#pragma once

#include <string>
#include <vector>

namespace pellory::fs {

// The process's arguments as UTF-8 texts, the program path first (what image_arg takes).
// On Windows: the command line split by CommandLineToArgvW, unpaired surrogates as U+FFFD.
// Relative arguments are left as given; the file API resolves them against the process's own
// working folder, so image_arg can be called with an empty working folder.
std::vector<std::string> process_arguments();

}  // namespace pellory::fs
