// Facts about the machine the library's helpers ask for: whether a network
// connection is configured and whether a dynamic library can be loaded.
#pragma once

#include <string>

namespace xr::os {

// True when the system has a route to other networks (a default route). As
// with the platform's own connection-state query, this tells that a
// connection is configured, not that a given host answers.
bool network_connected();

// True when the dynamic library file can be loaded; it is released again.
bool library_loadable(const std::string& path);

}  // namespace xr::os
