/*
 * Converts between UTF-16 and UTF-8 with two Windows calls each way: the first, given no buffer,
 * measures the output, and the second fills a string of exactly that size.
 */
#include "win/text.h"

#include <windows.h>

namespace kolvanto::win {

std::string utf8(std::wstring_view wide) {
  // Empty input returns at once, because a zero length makes the measuring call fail.
  if (wide.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
  return text;
}

std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
  return result;
}

}  // namespace kolvanto::win
