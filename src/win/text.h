#pragma once

#include <string>
#include <string_view>

namespace kolvanto::win {

/** UTF-16 (Windows' own) to UTF-8 (the program's); unpaired surrogates become U+FFFD. */
std::string utf8(std::wstring_view wide);
/** UTF-8 to UTF-16; invalid sequences become U+FFFD. */
std::wstring wide(std::string_view text);

}  // namespace kolvanto::win
