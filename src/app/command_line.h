// The slash-command grammar: all arguments joined into one text, then parsed
// into Settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/records.h"
#include "output/console.h"

// 0: nothing to parse (no arguments, or only empty ones); 1: every command was
// well formed; -1: a malformed command, whose message was printed with
// LogMessage (only while logging is on). `args` excludes the program name.
int32_t ParseCommandLine(const std::vector<std::string>& args, Settings& settings,
                         Console& console);

// The usage text, one PrintMessage per line.
void PrintUsage(Console& console);
