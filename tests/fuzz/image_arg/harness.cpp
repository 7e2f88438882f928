// Command lines: any list of arguments picks nothing or an existing regular image file, by its
// absolute path, and never an option (after "--" nothing is an option).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../fuzz_check.h"
#include "lib/folders/is_image.h"
#include "lib/windows/hand_off.h"

using namespace pellory;

namespace {

// A small fixed folder the arguments can name: images, a folder and a link named like images,
// a file that is no image, an option-like name.
std::string make_folder() {
  const auto dir =
      std::filesystem::temp_directory_path() / ("pellory-fuzz-args-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "d.png");
  for (const char* name : {"a.png", "B.JPG", "c.txt", "-x.png", "sp ace.gif"}) {
    std::ofstream(dir / name) << "x";
  }
  std::error_code ec;
  std::filesystem::create_symlink(dir / "a.png", dir / "l.webp", ec);
  std::filesystem::create_symlink(dir / "missing.png", dir / "dangling.png", ec);
  return dir.string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string folder = make_folder();
  std::vector<std::string> args = fuzz::fields(fuzz::bytes(data, size));
  // The last field picks the working folder: ours, the root, or none.
  const std::string pick = args.back();
  args.pop_back();
  const std::string cwd = pick == "r" ? "/" : pick == "e" ? "" : folder;

  const std::optional<std::string> chosen = image_arg(args, cwd);
  if (!chosen) return 0;
  FUZZ_CHECK(!chosen->empty() && chosen->front() == '/');
  struct stat st {};
  FUZZ_CHECK(::stat(chosen->c_str(), &st) == 0 && S_ISREG(st.st_mode));
  // It came from an argument after the program path that was no option: one not starting with
  // "-", or any after a "--" (which ends the options).
  bool from_an_argument = false;
  bool options_ended = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const bool option = !options_ended && args[i].starts_with("-");
    if (!options_ended && args[i] == "--") {
      options_ended = true;
      continue;
    }
    if (!option && is_image(args[i])) from_an_argument = true;
  }
  FUZZ_CHECK(from_an_argument);
  return 0;
}
