// The run's data as C source and header, as GNU assembly, and its make rule:
// the build_files texts filled from the run and written like every other
// output, with the overwrite question of /O.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/write_result.h"
#include "output/build_files.h"
#include "output/console.h"
#include "output/file_access.h"

// The file name without its folder and without its last extension.
std::string BaseNameOf(const std::string& path);

// The header written beside the C source: its folder and base name, ".h".
std::string HeaderPathFor(const std::string& cPath);

// The arrays of the run: the cell table always, the layout (with its header
// when the layout has one) when the layout is written as a file or as source
// text, the palette when the palette is. The bytes are the ones the binary
// outputs hold. The symbol is --symbol, else the output's base name made into
// a C identifier; the geometry is the region in cells.
BuildArrays CollectBuildArrays(const Settings& settings, const RunState& state,
                               int32_t layoutLength, const std::string& outputPath);

// The header, then the C source (--c); the assembly (--asm); each holding `arrays`.
WriteResult WriteCOutput(Console& console, FileStaging& staging, const Settings& settings,
                         const BuildArrays& arrays);
WriteResult WriteAsmOutput(Console& console, FileStaging& staging, const Settings& settings,
                           const BuildArrays& arrays);

// The make rule (--depfile): `targets` made from `prerequisites`.
WriteResult WriteDepfileOutput(Console& console, FileStaging& staging, const Settings& settings,
                               const std::vector<std::string>& targets,
                               const std::vector<std::string>& prerequisites);
