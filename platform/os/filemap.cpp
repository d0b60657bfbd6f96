// The portable part of the filemap service: wildcard patterns.
#include "platform/os/filemap.h"

#include "platform/os/wildcard.h"

namespace xr::filemap {

bool has_wildcards(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

bool wildcard_match(const std::string& pattern, const std::string& name) {
    return xr::wildcard_match(pattern, name, false);
}

}  // namespace xr::filemap
