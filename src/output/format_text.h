// printf-style formatting into a std::string of any length. The format is
// always a literal or a catalogue row: texts from outside (paths, commands)
// go in as %s arguments, never as the format, so a "%" in them stays a
// percent sign.
#pragma once

#include <string>

// MinGW's plain "printf" checks against the old Microsoft runtime, which
// knows no %zu or %lld; the formatting itself is the C99 one there too.
#if defined(__MINGW32__)
__attribute__((format(gnu_printf, 1, 2)))
#elif defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string
FormatText(const char* format, ...);
