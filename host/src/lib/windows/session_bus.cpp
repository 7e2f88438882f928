#include "lib/windows/session_bus.h"

namespace pellory {

bool session_bus_findable(std::optional<std::string_view> address_env,
                          std::optional<std::string_view> runtime_dir_env,
                          const std::function<bool(const std::string& path)>& is_socket) {
  if (address_env && !address_env->empty()) return true;
  // The bus at the runtime folder counts only under an absolute folder, as the libraries see it.
  if (!runtime_dir_env || runtime_dir_env->empty() || runtime_dir_env->front() != '/') return false;
  std::string path(*runtime_dir_env);
  if (path.back() != '/') path += '/';
  return is_socket(path + "bus");
}

}  // namespace pellory
