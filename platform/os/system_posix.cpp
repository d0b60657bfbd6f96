#include <dlfcn.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/os/system.h"

namespace xr::os {
namespace {

// /proc/net/route: a line whose destination and mask are 00000000.
bool ipv4_default_route() {
  std::ifstream in("/proc/net/route");
  std::string line;
  std::getline(in, line);  // heading
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string iface, dest, gateway, flags, refcnt, use, metric, mask;
    if (!(fields >> iface >> dest >> gateway >> flags >> refcnt >> use >> metric >> mask)) continue;
    const unsigned long f = std::stoul(flags, nullptr, 16);
    if (dest == "00000000" && mask == "00000000" && (f & 1) && iface != "lo") return true;  // RTF_UP
  }
  return false;
}

// /proc/net/ipv6_route: destination ::/0 on an interface other than lo.
bool ipv6_default_route() {
  std::ifstream in("/proc/net/ipv6_route");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string dest, dest_len, src, src_len, next_hop, metric, refcnt, use, flags, iface;
    if (!(fields >> dest >> dest_len >> src >> src_len >> next_hop >> metric >> refcnt >> use >> flags >> iface))
      continue;
    const unsigned long f = std::stoul(flags, nullptr, 16);
    const unsigned long reject = 0x0200;  // RTF_REJECT: the kernel's "unreachable" default
    if (dest == std::string(32, '0') && dest_len == "00" && iface != "lo" && (f & 1) && !(f & reject))
      return true;
  }
  return false;
}

}  // namespace

bool network_connected() { return ipv4_default_route() || ipv6_default_route(); }

bool library_loadable(const std::string& path) {
  if (path.empty()) return false;
  void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) return false;
  ::dlclose(handle);
  return true;
}

}  // namespace xr::os
