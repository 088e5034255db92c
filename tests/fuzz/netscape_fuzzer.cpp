// to_netscape over arbitrary records. Whatever bytes the records hold, the text is UTF-8 with
// no CR or NUL, starts with the two header lines, and has the length the format fixes for the
// records it carries. A record is carried when no field holds a TAB, CR, LF or NUL and each is
// UTF-8; each one carried gets its own line of seven fields, in order: a domain starting with
// ".", "TRUE", the path, the secure flag, "2147483647", the name and the value. The others get
// none.
//
// Input: host, then records, each introduced by 0x1E; a record is a flag byte and then its
// fields name, value, domain, path separated by 0x1F. Flag bits: 1 domain present, 2 path
// present, 4 secure set, 8 secure true, 16 http-only, 32 an expiry date.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "login/netscape.hpp"
#include "product/paths.hpp"
#include "shell/base/text.hpp"

namespace {

using namespace tessel;

constexpr std::string_view HEADER = "# Netscape HTTP Cookie File\n# Exported by Carrowby Tessel in-app login\n";

[[noreturn]] void finding(const std::string& what) {
  std::fprintf(stderr, "to_netscape finding: %s\n", what.c_str());
  std::abort();
}

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    auto at = text.find(sep);
    out.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return out;
    text.remove_prefix(at + 1);
  }
}

CookieRecord record_of(std::string_view text) {
  CookieRecord c;
  unsigned flags = text.empty() ? 0 : static_cast<unsigned char>(text.front());
  if (!text.empty()) text.remove_prefix(1);
  auto fields = split(text, '\x1f');
  fields.resize(4);
  c.name = fields[0];
  c.value = fields[1];
  if (flags & 1) c.domain = std::string(fields[2]);
  if (flags & 2) c.path = std::string(fields[3]);
  if (flags & 4) c.secure = (flags & 8) != 0;
  c.http_only = (flags & 16) != 0;
  if (flags & 32) c.expires = 4102444800;
  return c;
}

// The domain field by the format's rule: one leading dot of the record's domain dropped, the
// host when there is none, and a dot in front unless the text already has one.
std::string domain_field(const CookieRecord& c, std::string_view host) {
  std::string_view d = host;
  if (c.domain) {
    d = *c.domain;
    if (d.starts_with('.')) d.remove_prefix(1);
  }
  return d.starts_with('.') ? std::string(d) : "." + std::string(d);
}

bool carried(std::string_view s) {
  return s.find_first_of(std::string_view("\t\n\r\0", 4)) == std::string_view::npos && valid_utf8(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parts = split(std::string_view(reinterpret_cast<const char*>(data), size), '\x1e');
  const std::string_view host = parts.front();
  std::vector<CookieRecord> records;
  for (std::size_t i = 1; i < parts.size(); ++i) records.push_back(record_of(parts[i]));

  const std::string text = to_netscape(records, host);

  if (!text.starts_with(HEADER)) finding("the text does not start with the two header lines");
  if (!text.ends_with('\n')) finding("the text does not end with a line feed");
  if (text.find_first_of(std::string_view("\r\0", 2)) != std::string::npos) finding("a CR or NUL in the text");
  if (!valid_utf8(text)) finding("the text is not UTF-8");

  std::vector<const CookieRecord*> lined;
  std::size_t length = HEADER.size();
  for (const auto& c : records) {
    const std::string domain = domain_field(c, host);
    const std::string_view path = c.path ? std::string_view(*c.path) : "/";
    if (!carried(domain) || !carried(path) || !carried(c.name) || !carried(c.value)) continue;
    lined.push_back(&c);
    // domain, TRUE, path, secure, expiry, name, value: six TABs and the LF.
    length += domain.size() + 4 + path.size() + (c.secure == false ? 5 : 4) + 10 + c.name.size() + c.value.size() + 7;
  }
  if (text.size() != length) finding("the text has the wrong length");

  auto lines = split(std::string_view(text).substr(HEADER.size()), '\n');
  lines.pop_back();  // after the last LF
  if (lines.size() != lined.size()) finding("not one line per record carried");
  for (std::size_t i = 0; i < lined.size(); ++i) {
    const auto& c = *lined[i];
    auto fields = split(lines[i], '\t');
    if (fields.size() != 7) finding("a line without seven fields");
    if (!fields[0].starts_with('.')) finding("a domain field without its leading dot");
    if (fields[0] != domain_field(c, host)) finding("a domain field not by the rule");
    if (fields[1] != "TRUE") finding("field 2 is not TRUE");
    if (fields[2] != (c.path ? std::string_view(*c.path) : "/")) finding("the path field");
    if (fields[3] != (c.secure == false ? "FALSE" : "TRUE")) finding("the secure field");
    if (fields[4] != "2147483647") finding("the expiry field");
    if (fields[5] != c.name || fields[6] != c.value) finding("the name or value field");
  }
  return 0;
}
