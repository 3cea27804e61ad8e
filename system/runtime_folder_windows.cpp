// The single-copy channel's folder on Windows: the pipe and the mutex are
// named in the session, so only the path a lock file would take is made here.
#include "system/runtime_folder.h"

namespace orvek {

std::optional<std::filesystem::path> pasta_execucao(std::string*) {
  std::error_code e;
  auto t = std::filesystem::temp_directory_path(e);
  return e ? std::filesystem::path(".") : t;
}

}  // namespace orvek
