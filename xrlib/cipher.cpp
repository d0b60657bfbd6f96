#include "xrlib/cipher.h"

#include "xrlib/log.h"
#include "xrlib/values.h"

namespace xr {
namespace {

std::string g_key(kXrCptDefaultKey, kXrCptKeyLength);

constexpr std::string_view kMask1A = "\\\\#26//";
constexpr std::string_view kMask00 = "\\\\#00//";

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (true) {
    const size_t hit = text.find(from, at);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(at, hit - at));
    out.append(to);
    at = hit + from.size();
  }
  out.append(text.substr(at));
  return out;
}

Value not_a_text(std::string_view routine) {
  Frame frame(routine);
  frame.at(), XR_LOG(Value("TYPO NO CONTEMPLADO"));
  return Value(std::string());
}

}  // namespace

std::string XR_CPTKEY() { return g_key; }

bool XR_SETCPTKEY(std::string_view key) {
  if (key.size() != kXrCptKeyLength) return false;
  g_key.assign(key);
  return true;
}

std::string XRICPTSTRETCH(std::string_view key, std::size_t n) {
  std::string k(n, '\0');
  if (key.size() < kXrCptKeyLength) return k;
  for (std::size_t h = 1; h <= n; ++h) {
    std::size_t pick = h <= kXrCptKeyLength ? h : h % kXrCptKeyLength;
    if (pick == 0) pick = 1;
    k[h - 1] = key[pick - 1];
  }
  return k;
}

std::string XR_CPT(std::string_view p) {
  const std::string k = XRICPTSTRETCH(g_key, p.size());
  std::string out(p.size(), '\0');
  int carry = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    int s = static_cast<unsigned char>(p[i]) + static_cast<unsigned char>(k[i]) + carry;
    if (s > 256 && s < 513)
      s -= 256;
    else if (s > 512)
      s -= 512;
    carry = s;  // 0 to 256
    out[i] = static_cast<char>(s % 256);
  }
  return out;
}

std::string XR_UCPT(std::string_view c) {
  const std::string k = XRICPTSTRETCH(g_key, c.size());
  std::string out(c.size(), '\0');
  for (std::size_t i = 0; i < c.size(); ++i) {
    const int ci = static_cast<unsigned char>(c[i]);
    const int ki = static_cast<unsigned char>(k[i]);
    int r;
    if (i == 0) {
      r = ci - ki + (ci < ki ? 256 : 0);
    } else {
      const int prev = static_cast<unsigned char>(c[i - 1]);
      r = ci + 256 - (prev + ki) > 256 ? ci - ki - prev : ci + 256 - ki - prev;
      if (r < 0) r += 256;
    }
    out[i] = static_cast<char>(r % 256);
  }
  return out;
}

Value XR_CPT(const Value& plain) {
  if (!plain.is_text()) return not_a_text("XR_CPT");
  return Value(XR_CPT(std::string_view(plain.as_text())));
}

Value XR_UCPT(const Value& scrambled) {
  if (!scrambled.is_text()) return not_a_text("XR_UCPT");
  return Value(XR_UCPT(std::string_view(scrambled.as_text())));
}

std::string XR_MASKBINDATA(std::string_view text) {
  return replace_all(replace_all(text, std::string_view("\x1A", 1), kMask1A),
                     std::string_view("\0", 1), kMask00);
}

std::string XR_UNMASKBINDATA(std::string_view text) {
  return replace_all(replace_all(text, kMask1A, std::string_view("\x1A", 1)), kMask00,
                     std::string_view("\0", 1));
}

}  // namespace xr
