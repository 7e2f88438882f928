#include "fs/win32_path.h"

#include <windows.h>

#include <optional>
#include <vector>

#include "fs/fs.h"
#include "fs/win32_text.h"

namespace pellory::fs::win32 {
namespace {

bool is_drive_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Position just past the component that starts at `from` (the next separator or the end).
std::size_t component_end(std::string_view p, std::size_t from) {
  while (from < p.size() && !is_separator(p[from])) ++from;
  return from;
}

// Extends `end` over one separator, the root after a prefix.
std::size_t with_root(std::string_view p, std::size_t end) {
  return end < p.size() && is_separator(p[end]) ? end + 1 : end;
}

bool starts_with_ci(std::string_view text, std::string_view head) {
  if (text.size() < head.size()) return false;
  for (std::size_t i = 0; i < head.size(); ++i) {
    char a = text[i], b = head[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    if (a != b) return false;
  }
  return true;
}

// "\\server\share" from `at` (the server's first character): both names belong to the root.
std::size_t share_end(std::string_view p, std::size_t at) {
  std::size_t end = component_end(p, at);
  if (end < p.size()) end = component_end(p, end + 1);
  return end;
}

}  // namespace

std::size_t root_length(std::string_view p) {
  if (p.size() >= 4 && p.substr(0, 4) == "\\\\?\\") {
    const std::string_view rest = p.substr(4);
    if (starts_with_ci(rest, "UNC\\")) return with_root(p, share_end(p, 8));
    if (rest.size() >= 2 && is_drive_letter(rest[0]) && rest[1] == ':') return with_root(p, 6);
    return with_root(p, component_end(p, 4));
  }
  if (p.size() >= 2 && is_separator(p[0]) && is_separator(p[1])) {
    // "\\.\device" and "\\?\" spelled with slashes name a device; anything else is a share.
    if (p.size() >= 4 && (p[2] == '.' || p[2] == '?') && is_separator(p[3])) {
      return with_root(p, component_end(p, 4));
    }
    return with_root(p, share_end(p, 2));
  }
  if (p.size() >= 2 && is_drive_letter(p[0]) && p[1] == ':') return with_root(p, 2);
  if (!p.empty() && is_separator(p[0])) return 1;
  return 0;
}

bool is_absolute(std::string_view p) {
  if (p.size() >= 2 && is_separator(p[0]) && is_separator(p[1])) return true;
  return p.size() >= 3 && is_drive_letter(p[0]) && p[1] == ':' && is_separator(p[2]);
}

std::wstring with_extended_prefix(std::wstring_view full) {
  const auto sep = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  if (full.size() >= 4 && sep(full[0]) && sep(full[1]) && (full[2] == L'?' || full[2] == L'.') &&
      sep(full[3])) {
    return std::wstring(full);
  }
  if (full.size() >= 2 && sep(full[0]) && sep(full[1])) {
    return L"\\\\?\\UNC\\" + std::wstring(full.substr(2));
  }
  if (full.size() >= 3 && full[1] == L':' && sep(full[2])) return L"\\\\?\\" + std::wstring(full);
  return std::wstring(full);
}

std::wstring without_extended_prefix(std::wstring_view name) {
  if (name.size() >= 8 && name.substr(0, 8) == L"\\\\?\\UNC\\") {
    return L"\\\\" + std::wstring(name.substr(8));
  }
  if (name.size() >= 4 && name.substr(0, 4) == L"\\\\?\\") return std::wstring(name.substr(4));
  return std::wstring(name);
}

std::wstring api_path(std::string_view path) {
  std::wstring wide = to_utf16(path);
  if (wide.size() >= 4 && wide.substr(0, 4) == L"\\\\?\\") return wide;  // already extended
  if (is_absolute(path) && wide.size() < kClassicLimit) return wide;
  // The size asked for includes the NUL; a second call may need more if the working folder
  // changed in between, so ask until it fits.
  std::vector<wchar_t> buffer(wide.size() + MAX_PATH);
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD n =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (n == 0) return wide;
    if (n < buffer.size()) return with_extended_prefix(std::wstring_view(buffer.data(), n));
    buffer.resize(n);
  }
  return wide;
}

}  // namespace pellory::fs::win32

namespace pellory::fs {

std::optional<std::string> parent(const std::string& path) {
  const std::size_t root = win32::root_length(path);
  std::string_view body = std::string_view(path).substr(root);
  // Trailing separators and "." components are no components of their own.
  for (;;) {
    while (!body.empty() && win32::is_separator(body.back())) body.remove_suffix(1);
    if (body.size() >= 2 && body.back() == '.' && win32::is_separator(body[body.size() - 2])) {
      body.remove_suffix(2);
      continue;
    }
    break;
  }
  if (body.empty()) return std::nullopt;  // a root, a bare drive or share, or nothing at all
  std::size_t cut = body.size();
  while (cut > 0 && !win32::is_separator(body[cut - 1])) --cut;
  while (cut > 0 && win32::is_separator(body[cut - 1])) --cut;
  // A bare name's parent is "", the working folder (or the drive's, for "C:name").
  return path.substr(0, root) + std::string(body.substr(0, cut));
}

std::string join(const std::string& folder, std::string_view name) {
  // An absolute name stands on its own, as it does for the Win32 API; names from an
  // enumeration never are.
  if (folder.empty() || win32::is_absolute(name)) return std::string(name);
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out = folder;
  // "C:" + "x" is x in the drive's working folder; a separator would move it to the root.
  const bool bare_drive = folder.size() == 2 && folder[1] == ':';
  if (!win32::is_separator(folder.back()) && !bare_drive) out += '\\';
  out += name;
  return out;
}

}  // namespace pellory::fs
