// Any byte buffer as source text: hexadecimal elements, eight to a line,
// each line indented by two tabs, CR LF line breaks on every platform.
#pragma once

#include <cstdint>
#include <string>

#include "core/write_result.h"
#include "output/console.h"
#include "output/file_access.h"

// The text for `length` bytes with 8- or 16-bit elements. In 16-bit mode an
// odd length still writes its last byte as a low byte; `complete` then is false.
std::string FormatSourceText(const uint8_t* data, int32_t length, int32_t sourceBits,
                             bool& complete);

// Asks "%sを上書きしますか？(Y/[N])" under /O (answered by the "%[yn\n]" rule),
// then writes the text, replacing the file safely. Failed (CannotWrite) when
// the file cannot be created or written, and for an odd length in 16-bit mode,
// whose text is written all the same.
WriteResult WriteSourceFile(Console& console, bool confirmOverwrite, int32_t sourceBits,
                            const std::string& path, const uint8_t* data, int32_t length);

// The same, staged: the file is put in place by CommitStaging.
WriteResult WriteSourceFile(Console& console, FileStaging& staging, bool confirmOverwrite,
                            int32_t sourceBits, const std::string& path, const uint8_t* data,
                            int32_t length);
