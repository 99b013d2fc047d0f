// The bytes each output holds: its data plain, or compressed as the run's
// options say. Every writer of a binary or source output takes its bytes from
// OutputBytes, so all outputs of one data hold the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "app/output_table.h"
#include "core/compression_format.h"
#include "core/records.h"
#include "core/write_result.h"
#include "output/console.h"

// The format the run writes `which` in; empty: plain. A per-data option beats
// --compress. Without either, an Append run writes its cell table in the
// format it was read in, a 0x10 stream as lz77-vram, which both of the
// firmware's LZ77 routines unpack.
std::optional<CompressionFormat> ChosenCompression(const Settings& settings, const RunState& state,
                                                   OutputData which);

// Whether an enabled output of the run carries `which`.
bool DataWritten(const Settings& settings, OutputData which);

// The bytes every output of `which` writes. Made on first use and kept in
// state.packed for the rest of the run; `bytes` stays valid while the state
// lives. Failed, with the run's closing message, when the data cannot be
// compressed (over 16 MiB).
WriteResult OutputBytes(OutputJob& job, OutputData which, std::span<const uint8_t>& bytes);

// The bytes of every data an enabled output carries, made before anything is
// written, so a data that cannot be compressed stops the run before any file
// is touched, and the summary can report the sizes.
WriteResult PackOutputs(Console& console, const Settings& settings, RunState& state,
                        int32_t layoutLength);
