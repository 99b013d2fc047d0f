// printf-style formatting into a std::string of any length. Only for literal
// formats with numbers: texts from outside (paths, commands) are joined with
// `+`, never passed as a format, so a "%" in them stays a percent sign.
#pragma once

#include <string>

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string
FormatText(const char* format, ...);
