// Deleting a file only while its path still names the file identified before.
#include "platform/os/os.h"

namespace xr::os {

bool remove_identified_file(const FileIdentity& file) {
  const std::optional<FileIdentity> now = identify_file(file.path);
  if (!now || now->volume != file.volume || now->number != file.number) return false;
  return remove_file(file.path);
}

}  // namespace xr::os
