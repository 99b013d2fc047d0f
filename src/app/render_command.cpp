/*
 * Turns converted files back into a picture: RunRender runs the steps in order, and a step that
 * fails leaves its report in the diagnostics and returns false, which ends the run. The names are
 * checked first, then the input files are read whole into RenderInputs. From there a layout goes
 * through RenderGeometry and DrawPicture, while an object table goes through DrawSprites and
 * EncodeSheet. Both paths end in an EncodedPicture held in memory, so WritePicture touches the
 * output only after drawing and encoding have succeeded.
 */
#include "app/render_command.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bitmap/picture_writer.h"
#include "cells/cell_format.h"
#include "cells/metatiles.h"
#include "cells/render_layout.h"
#include "cells/verify_sprites.h"
#include "core/bitmap_format.h"
#include "core/diagnostics.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "output/compressed_file.h"
#include "output/file_access.h"
#include "output/format_text.h"
#include "output/metatile_files.h"
#include "output/palette_output.h"
#include "output/platform.h"
#include "output/sprite_tables.h"
#include "output/worker_tasks.h"

namespace {

// The files a render reads, whole: the cells, the palette, and the layout or
// (with --metatiles) the block table and the block map it is made from.
struct RenderInputs {
  std::vector<uint8_t> cells;
  // Filled from a file by LoadRenderInputs or, with --metatiles, built by LayoutFromMetatiles, so
  // the later steps read it the same way in both cases.
  std::vector<uint8_t> layout;  // with --sprites, the object table
  std::vector<uint8_t> palette;
  std::vector<uint8_t> blockTable;
  // Two bytes for each block number: the message about a short map gives size() / 2 as the count
  // found.
  std::vector<uint8_t> blockMap;
};

// A block width of 0 means --metatiles is off, so where this is true the width can be used as a
// divisor.
bool DrawsMetatiles(const Settings& settings) { return settings.metatileWidth > 0; }

// Every input of a render is read here and only here, so that a reader of
// another file form has one place to go.
bool LoadRenderInputs(const Settings& settings, RenderInputs& inputs, Diagnostics& diagnostics) {
  // Pairs a path with the buffer it fills. The pointers reach into settings and inputs, and the
  // order decides which of several unreadable files is reported.
  std::vector<std::pair<const std::string*, std::vector<uint8_t>*>> files = {
      {&settings.cellPath, &inputs.cells}, {&settings.palettePath, &inputs.palette}};
  if (DrawsMetatiles(settings)) {
    files.emplace_back(&settings.blockTablePath, &inputs.blockTable);
    files.emplace_back(&settings.blockMapPath, &inputs.blockMap);
  } else {
    // The object table shares the layout's buffer; DrawSprites unpacks it from there.
    files.emplace_back(settings.spriteWidth > 0 ? &settings.objectsPath : &settings.layoutPath,
                       &inputs.layout);
  }
  // With --compressed-input a file that starts with a stream header is the
  // data it unpacks to, as Reference and Append read tables.
  for (const auto& [path, bytes] : files) {
    // No value means the file could not be read, while a Damaged status means it was read but its
    // packed data could not be restored. The two get different messages, and both stop before the
    // buffer is assigned.
    std::optional<UnpackedFile> loaded = ReadMaybeCompressed(*path, settings.compressedInput);
    if (!loaded) {
      Fail(diagnostics, MessageId::RenderCannotRead,
           FormatText(MessageText(settings.language, MessageId::RenderCannotRead), path->c_str()));
      return false;
    }
    if (loaded->status == UnpackStatus::Damaged) {
      Fail(
          diagnostics, MessageId::RenderInputDamaged,
          FormatText(MessageText(settings.language, MessageId::RenderInputDamaged), path->c_str()));
      return false;
    }
    *bytes = std::move(loaded->bytes);
  }
  return true;
}

bool EndsWithBmp(const std::string& path) {
  // Without this test a short name would make size() - 4 wrap round and substr throw. "bmp" has
  // three characters and is no match; "MAP.BMP" gives the tail ".BMP", lowered to ".bmp", and is
  // one.
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  // tolower is undefined for negative values other than EOF, which a plain char above 127 may be,
  // hence the step through unsigned char.
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".bmp";
}

// The names a render needs, and nothing of a conversion's input.
bool CheckRenderNames(const Settings& settings, Diagnostics& diagnostics) {
  if (!settings.inputPath.empty()) {
    Fail(diagnostics, MessageId::RenderTakesNoInput,
         FormatText(MessageText(settings.language, MessageId::RenderTakesNoInput),
                    settings.inputPath.c_str()));
    return false;
  }
  // Each path stands beside the option that sets it, so the message can name the option to add.
  // Only the first empty path in this order is reported.
  std::vector<std::pair<const std::string*, const char*>> needed = {
      {&settings.cellPath, "--cells"},
      settings.spriteWidth > 0 ? std::pair(&settings.objectsPath, "--objects")
                               : std::pair(&settings.layoutPath, "--layout")};
  // Replaces the list rather than adding to it: with blocks the layout is made, so neither
  // --layout nor --objects is asked for.
  if (DrawsMetatiles(settings))
    needed = {{&settings.cellPath, "--cells"},
              {&settings.blockTablePath, "--block-table"},
              {&settings.blockMapPath, "--block-map"}};
  // The palette and the output are needed in all modes. They are added after the assignment above,
  // which would have discarded them.
  needed.emplace_back(&settings.palettePath, "--palette");
  needed.emplace_back(&settings.renderOutputPath, "--output");
  for (const auto& [path, option] : needed) {
    if (!path->empty()) continue;
    Fail(diagnostics, MessageId::RenderNeedsFile,
         FormatText(MessageText(settings.language, MessageId::RenderNeedsFile), option));
    return false;
  }
  // Asked before a file is read, so a build that cannot write PNG refuses at once; a name ending
  // in .bmp does not depend on it.
  if (!EndsWithBmp(settings.renderOutputPath) && !PngOutputAvailable()) {
    Fail(diagnostics, MessageId::RenderNoPng,
         MessageText(settings.language, MessageId::RenderNoPng));
    return false;
  }
  return true;
}

// The picture may not replace a file the render reads: that file's data
// would be lost. A device such as /dev/null takes the picture.
bool CheckOutputIsNoInput(const Settings& settings, Diagnostics& diagnostics) {
  std::string output;
  bool device = false;
  // Without an identity for the output there is nothing to compare, so the run goes on, and a
  // failure to write is left for WritePicture to report.
  if (!GetFileIdentity(settings.renderOutputPath, output, device) || device) return true;
  // All six paths are compared whatever the mode, so a --layout file given beside --metatiles is
  // protected too, although this run does not read it.
  for (const std::string* input :
       {&settings.cellPath, &settings.layoutPath, &settings.objectsPath, &settings.palettePath,
        &settings.blockTablePath, &settings.blockMapPath}) {
    if (input->empty()) continue;
    std::string identity;
    bool inputDevice = false;
    // An input without an identity is passed over here; if it cannot be read, LoadRenderInputs
    // says so.
    if (!GetFileIdentity(*input, identity, inputDevice) || identity != output) continue;
    Fail(diagnostics, MessageId::OutputIsInput,
         FormatText(MessageText(settings.language, MessageId::OutputIsInput),
                    settings.renderOutputPath.c_str(), input->c_str()) +
             "\n");
    return false;
  }
  return true;
}

// --metatiles: the layout the block map and the block table make, its
// entries in raster order (one cell a group) behind no header.
bool LayoutFromMetatiles(const Settings& settings, RenderInputs& inputs, Diagnostics& diagnostics) {
  const Language language = settings.language;
  const int32_t w = settings.metatileWidth;
  const int32_t h = settings.metatileHeight;
  // The layout built here has no header to take a size from, so the map size has to come from
  // --map.
  if (settings.renderMapWidth == 0) {
    Fail(diagnostics, MessageId::RenderMetatilesNeedMap,
         MessageText(language, MessageId::RenderMetatilesNeedMap));
    return false;
  }
  // The map is given in cells and must divide into whole blocks: 32 by 30 cells in 2 by 2 blocks
  // is 16 by 15 blocks, while a width of 33 leaves 33 % 2 = 1 and is refused.
  if (settings.renderMapWidth % w != 0 || settings.renderMapHeight % h != 0) {
    Fail(diagnostics, MessageId::RenderMetatilesNotWhole,
         FormatMessageText(language, MessageId::RenderMetatilesNotWhole, settings.renderMapWidth,
                           settings.renderMapHeight, w, h));
    return false;
  }
  // The entry width and the sizes go in before UnpackMetatileSet, which is handed the raw bytes
  // and has only these fields to tell it their shape.
  MetatileSet set;
  set.entryBits = settings.layoutWide ? 16 : 8;
  set.blockWidth = w;
  set.blockHeight = h;
  set.mapWidth = settings.renderMapWidth / w;
  set.mapHeight = settings.renderMapHeight / h;
  // One side is widened before the multiplication, so that the product is formed in 64 bits.
  const long long numbers = int64_t{set.mapWidth} * set.mapHeight;
  if (!UnpackMetatileSet(inputs.blockTable, inputs.blockMap, set)) {
    Fail(diagnostics, MessageId::RenderBlockMapShort,
         FormatMessageText(language, MessageId::RenderBlockMapShort, settings.blockMapPath.c_str(),
                           static_cast<long long>(inputs.blockMap.size() / 2), set.mapWidth,
                           set.mapHeight, numbers));
    return false;
  }
  // A negative result means that no number in the map lies past the table. This comes before
  // ExpandMetatiles, whose result is used below without a further check.
  const int64_t past = FirstBlockPastTable(set);
  if (past >= 0) {
    Fail(diagnostics, MessageId::RenderBlockPastTable,
         FormatMessageText(language, MessageId::RenderBlockPastTable, settings.blockMapPath.c_str(),
                           static_cast<long long>(past), settings.blockTablePath.c_str(),
                           static_cast<long long>(MetatileCount(set))));
    return false;
  }
  const std::vector<uint16_t> entries = ExpandMetatiles(set);
  // The buffer is sized in full first because PutLayoutEntry writes through a bare pointer and
  // returns how far to advance. 1024 entries take 2048 bytes when wide and 1024 when not, so its
  // step must agree with layoutWide.
  inputs.layout.assign(entries.size() * (settings.layoutWide ? 2 : 1), 0);
  uint8_t* at = inputs.layout.data();
  for (const uint16_t entry : entries) at += PutLayoutEntry(at, entry, settings.layoutWide);
  return true;
}

// Which cells the render reads, and why, for the echo.
std::string CellDepthEcho(Language language, const CellDepthChoice& choice) {
  // The cause selects the reason shown. NoneOfThem leaves the switch for the eight-bit text at the
  // end; for PaletteBanks the number shown is in colours, so 2 banks read as 32.
  switch (choice.cause) {
    case CellDepthCause::PaletteBanks:
      return FormatText(MessageText(language, MessageId::RenderDepthPaletteBanks),
                        16 * choice.banks);
    case CellDepthCause::TableSize:
      return FormatText(MessageText(language, MessageId::RenderDepthTableSize),
                        static_cast<long long>(choice.tableBytes));
    case CellDepthCause::EntryBanks:
      return MessageText(language, MessageId::RenderDepthEntryBanks);
    case CellDepthCause::NoneOfThem:
      break;
  }
  return MessageText(language, MessageId::RenderDepthEightBit);
}

// The geometry from the options, the map size from the header where none was
// given, the cell depth from --depth or else from the files.
bool MakeGeometry(Console& console, const Settings& settings, const RenderInputs& inputs,
                  RenderGeometry& g, std::string& depthEcho, Diagnostics& diagnostics) {
  g.cellWidth = settings.cellWidth;
  g.cellHeight = settings.cellHeight;
  // A group is at least one cell: with 8-pixel cells a group width of 0 becomes 8, and 16 stays
  // 16. RunRender relies on this when it sets the group to 0 for a layout made from blocks.
  g.groupWidth = std::max(settings.groupWidth, settings.cellWidth);
  g.groupHeight = std::max(settings.groupHeight, settings.cellHeight);
  g.mapWidth = settings.renderMapWidth;
  g.mapHeight = settings.renderMapHeight;
  g.entryBits = settings.layoutWide ? 16 : 8;
  g.layoutOffset = settings.layoutOffset;
  // The hints are used twice: to supply a missing map size here, and at the end to compare the
  // header with the size settled on.
  const LayoutHeaderHints hints = ReadLayoutHeaderHints(inputs.layout);
  if (!ApplyLayoutHeaderHints(g, hints)) {
    Fail(diagnostics, MessageId::RenderNoMapSize,
         MessageText(settings.language, MessageId::RenderNoMapSize));
    return false;
  }
  g.cellBits = settings.depth;
  depthEcho = FormatText(MessageText(settings.language, MessageId::RenderDepthGiven), g.cellBits);
  // A depth of 0 means none was given. ChooseCellBits is handed the geometry, so the entry width,
  // the offset and the map size have to be settled before it; its echo replaces the one just made.
  if (settings.depth == 0) {
    const CellDepthChoice choice = ChooseCellBits(inputs.cells, inputs.layout, inputs.palette, g);
    g.cellBits = choice.cellBits;
    depthEcho = CellDepthEcho(settings.language, choice);
  }
  // A disagreement only warns, and the drawing keeps the size in g.
  if (!HeaderSizeAgrees(hints, g.mapWidth, g.mapHeight))
    WarnNow(console, settings.logEnabled, diagnostics, MessageId::RenderHeaderDisagrees,
            FormatText(MessageText(settings.language, MessageId::RenderHeaderDisagrees),
                       hints.widthInCells, hints.heightInCells, g.mapWidth, g.mapHeight));
  return true;
}

// Turns a failure code into its message. Callers pass only a real failure, since None would end in
// the out-of-memory text, and the entry counts in drawn must be filled for LayoutTooShort.
void ReportDrawFailure(const Settings& settings, const RenderGeometry& g, const RenderResult& drawn,
                       Diagnostics& diagnostics) {
  const Language language = settings.language;
  switch (drawn.failure) {
    case RenderFailure::BadGeometry:
      return Fail(diagnostics, MessageId::RenderBadGeometry,
                  MessageText(language, MessageId::RenderBadGeometry));
    case RenderFailure::PictureTooLarge:
      return Fail(
          diagnostics, MessageId::RenderTooLarge,
          FormatText(MessageText(language, MessageId::RenderTooLarge), g.mapWidth, g.mapHeight));
    case RenderFailure::LayoutTooShort:
      return Fail(diagnostics, MessageId::RenderLayoutShort,
                  FormatText(MessageText(language, MessageId::RenderLayoutShort),
                             static_cast<long long>(drawn.entriesFound),
                             static_cast<long long>(drawn.entriesNeeded)));
    case RenderFailure::OutOfMemory:
    case RenderFailure::None:
      break;
  }
  Fail(diagnostics, MessageId::RenderOutOfMemory,
       MessageText(language, MessageId::RenderOutOfMemory));
}

// The picture as the file its name asks for.
struct EncodedPicture {
  // Only one of the two members is filled, chosen by EndsWithBmp; BytesOf tells them apart by
  // whether bmp.bytes is set.
  BmpCanvas bmp;             // a BMP, drawn straight into its pixel rows
  std::vector<uint8_t> png;  // a PNG, encoded from a drawn picture
};

// The span only borrows the bytes, so the EncodedPicture has to outlive it.
std::span<const uint8_t> BytesOf(const EncodedPicture& file) {
  if (file.bmp.bytes) return {file.bmp.bytes.get(), static_cast<size_t>(file.bmp.size)};
  return file.png;
}

// A BMP gets no picture buffer of its own: the layout is drawn into the
// file's rows, bottom-up, so a big map is neither copied nor zero-filled.
bool DrawBmp(const Settings& settings, const RenderInputs& inputs, const RenderGeometry& g,
             const std::vector<PaletteEntry>& colours, RenderResult& drawn, EncodedPicture& file,
             Diagnostics& diagnostics) {
  // The sizes come first: they set the width and height that StartIndexedBmp needs, and a layout
  // that fails them never reaches the allocation.
  drawn.failure = CheckRenderSizes(inputs.layout, g, drawn);
  if (drawn.failure == RenderFailure::None &&
      !StartIndexedBmp(drawn.width, drawn.height, colours, file.bmp)) {
    // StartIndexedBmp gives no reason when it fails, so the file size tells which it was. At 8
    // bits a pixel, 65536 by 32768 is 2147483648 bytes of pixels, one past a signed 32-bit size,
    // and is reported as an encoding failure; a size that fits means memory ran out.
    if (BitmapFileSize(drawn.width, drawn.height, 8) > kInt32Max) {
      Fail(diagnostics, MessageId::RenderEncodeFailed,
           FormatText(MessageText(settings.language, MessageId::RenderEncodeFailed),
                      settings.renderOutputPath.c_str()));
      return false;
    }
    drawn.failure = RenderFailure::OutOfMemory;
  }
  if (drawn.failure != RenderFailure::None) {
    ReportDrawFailure(settings, g, drawn, diagnostics);
    return false;
  }
  // Drawing starts at the picture's top row and adds rowStep to go one row down, which leaves the
  // file's row order to StartIndexedBmp.
  DrawLayoutInto(inputs.cells, inputs.layout, g, RenderTarget{file.bmp.topRow, file.bmp.rowStep},
                 drawn);
  return true;
}

// Draws the layout and encodes it by the output's name.
bool DrawPicture(const Settings& settings, const RenderInputs& inputs, const RenderGeometry& g,
                 const std::vector<PaletteEntry>& colours, RenderResult& drawn,
                 EncodedPicture& file, Diagnostics& diagnostics) {
  if (EndsWithBmp(settings.renderOutputPath))
    return DrawBmp(settings, inputs, g, colours, drawn, file, diagnostics);
  // Unlike the BMP path, this one draws into a pixel buffer of its own, which the PNG encoder then
  // reads; size failures come back in the same failure field.
  drawn = RenderLayout(inputs.cells, inputs.layout, g);
  if (drawn.failure != RenderFailure::None) {
    ReportDrawFailure(settings, g, drawn, diagnostics);
    return false;
  }
  const IndexedPicture picture{drawn.width, drawn.height, drawn.pixels, colours};
  if (EncodeIndexedPng(picture, WorkersFor(settings.jobs), file.png)) return true;
  Fail(diagnostics, MessageId::RenderEncodeFailed,
       FormatText(MessageText(settings.language, MessageId::RenderEncodeFailed),
                  settings.renderOutputPath.c_str()));
  return false;
}

// Written through the file layer, so the picture is replaced safely and -i
// asks first.
bool WritePicture(Console& console, const Settings& settings, const EncodedPicture& file,
                  Diagnostics& diagnostics) {
  const std::string& path = settings.renderOutputPath;
  const std::span<const uint8_t> bytes = BytesOf(file);
  const WriteResult result = WriteBinaryFile(console, settings.confirmOverwrite, path, bytes.data(),
                                             static_cast<int32_t>(bytes.size()));
  if (result.status == WriteStatus::Written) return true;
  // A refusal at the overwrite question is no write error and gets its own message, but it still
  // returns false, so the run ends as failed.
  if (result.status == WriteStatus::Declined)
    Fail(diagnostics, MessageId::WriteDeclined,
         MessageText(settings.language, MessageId::WriteDeclined));
  else
    Fail(diagnostics, MessageId::RenderWriteFailed,
         FormatText(MessageText(settings.language, MessageId::RenderWriteFailed), path.c_str()));
  return false;
}

// Only the count and the first position are shown, so a wrong table gives one line and not one for
// each entry. This is a warning; RunRender makes it a failure after the picture is written.
void ReportMissing(Console& console, const Settings& settings, const RenderResult& drawn,
                   Diagnostics& diagnostics) {
  WarnNow(console, settings.logEnabled, diagnostics, MessageId::RenderMissingCells,
          FormatText(MessageText(settings.language, MessageId::RenderMissingCells),
                     static_cast<long long>(drawn.missingCells), drawn.firstMissingX,
                     drawn.firstMissingY));
}

// The sheet's frames a row: as many as --map's width holds, else all of them
// in one row.
bool FramesAcross(const Settings& settings, const SpriteTable& table, int32_t& across,
                  Diagnostics& diagnostics) {
  // At least 1 even for an empty table, because DrawSprites divides by it.
  across = std::max<int32_t>(1, static_cast<int32_t>(table.frameList.size()));
  if (settings.renderMapWidth == 0) return true;
  // --map counts 8-pixel cells: a width of 32 is 256 pixels, which holds 8 frames of 32. Frames of
  // 24 leave 256 % 24 = 16 and are refused.
  const int64_t width = int64_t{settings.renderMapWidth} * 8;
  // This can be 0 when a frame is wider than the sheet, but then the remainder is not 0 either, so
  // the function returns false and the caller never divides by it.
  across = static_cast<int32_t>(width / settings.spriteWidth);
  if (width % settings.spriteWidth == 0) return true;
  Fail(diagnostics, MessageId::RenderMapNotFrames,
       FormatText(MessageText(settings.language, MessageId::RenderMapNotFrames),
                  settings.renderMapWidth, settings.spriteWidth));
  return false;
}

// The object table read and its frames drawn, each with its pivot, into a
// sheet laid out as the one converted.
bool DrawSprites(const Settings& settings, const RenderInputs& inputs, SpriteDrawing& drawn,
                 Diagnostics& diagnostics) {
  const Language language = settings.language;
  const std::optional<SpriteTable> table = UnpackSpriteTable(inputs.layout);
  if (!table) {
    Fail(diagnostics, MessageId::RenderNoObjectTable,
         FormatText(MessageText(language, MessageId::RenderNoObjectTable),
                    settings.objectsPath.c_str()));
    return false;
  }
  int32_t across = 1;
  if (!FramesAcross(settings, *table, across, diagnostics)) return false;
  // Kept to what a picture file can hold and memory can take.
  constexpr int64_t kMostPixels = int64_t{1} << 28;
  const auto frames = static_cast<int64_t>(table->frameList.size());
  // Rounds up, so that a last row partly filled still counts: 10 frames at 4 across give (10 + 3)
  // / 4 = 3 rows. An empty table keeps one row, so the sheet has a height.
  const int64_t rows = std::max<int64_t>(1, (frames + across - 1) / across);
  // The product starts from a 64-bit value so that large sizes do not overflow before the
  // comparison. A sheet of 16384 by 16384 is exactly the limit and passes. The message gives the
  // size in 8-pixel cells, the unit of --map.
  if (int64_t{across} * settings.spriteWidth * rows * settings.spriteHeight > kMostPixels) {
    Fail(diagnostics, MessageId::RenderTooLarge,
         FormatText(MessageText(language, MessageId::RenderTooLarge),
                    static_cast<int32_t>(across * settings.spriteWidth / 8),
                    static_cast<int32_t>(rows * settings.spriteHeight / 8)));
    return false;
  }
  // pivotGiven decides, not the value, so a pivot of 0,0 given by hand is kept. Without one the
  // centre is used: 16,16 for a 32 by 32 frame.
  const int32_t pivotX = settings.pivotGiven ? settings.pivotX : settings.spriteWidth / 2;
  const int32_t pivotY = settings.pivotGiven ? settings.pivotY : settings.spriteHeight / 2;
  drawn = DrawSpriteFrames(*table, inputs.cells, across, settings.spriteWidth,
                           settings.spriteHeight, pivotX, pivotY, settings.layoutOffset);
  // A false flag means an object names tiles beyond the cell table, so the message names both
  // files: either may be the wrong one.
  if (drawn.drawn) return true;
  Fail(diagnostics, MessageId::RenderObjectsPastCells,
       FormatText(MessageText(language, MessageId::RenderObjectsPastCells),
                  settings.objectsPath.c_str(), settings.cellPath.c_str()));
  return false;
}

// A drawn sheet as the file its name asks for.
bool EncodeSheet(const Settings& settings, const SpriteDrawing& drawn,
                 const std::vector<PaletteEntry>& colours, EncodedPicture& file,
                 Diagnostics& diagnostics) {
  // Stays false when either encoder refuses, so both formats share the one report below.
  bool encoded = false;
  if (!EndsWithBmp(settings.renderOutputPath)) {
    encoded = EncodeIndexedPng(IndexedPicture{drawn.width, drawn.height, drawn.pixels, colours},
                               WorkersFor(settings.jobs), file.png);
  } else if (StartIndexedBmp(drawn.width, drawn.height, colours, file.bmp)) {
    // Copied row by row because the file's rows may be padded and run in another direction than
    // the drawn pixels. The offset is widened to 64 bits before y is multiplied by the width.
    for (int32_t y = 0; y < drawn.height; ++y)
      std::copy_n(drawn.pixels.begin() + int64_t{y} * drawn.width, drawn.width,
                  file.bmp.topRow + y * file.bmp.rowStep);
    encoded = true;
  }
  if (encoded) return true;
  Fail(diagnostics, MessageId::RenderEncodeFailed,
       FormatText(MessageText(settings.language, MessageId::RenderEncodeFailed),
                  settings.renderOutputPath.c_str()));
  return false;
}

// --render --sprites: the frames of an object table drawn back, transparent
// pixels as colour 0.
bool RenderSprites(Console& console, const Settings& settings, const RenderInputs& inputs,
                   std::vector<PaletteEntry>& colours, Diagnostics& diagnostics) {
  SpriteDrawing drawn;
  EncodedPicture file;
  // Each step needs the result of the one before, and the || stops at the first failure, which has
  // already been reported.
  if (!DrawSprites(settings, inputs, drawn, diagnostics) ||
      !EncodeSheet(settings, drawn, colours, file, diagnostics) ||
      !WritePicture(console, settings, file, diagnostics))
    return false;
  LogMessage(console, settings.logEnabled,
             FormatText(MessageText(settings.language, MessageId::RenderDone), drawn.width,
                        drawn.height, settings.renderOutputPath.c_str()));
  PrintClosingLine(console, settings.logEnabled,
                   MessageText(settings.language, MessageId::Success));
  return true;
}

}  // namespace

bool RunRender(Console& console, const Settings& settings, RunState& state) {
  RenderInputs inputs;
  RenderGeometry g;
  std::string depthEcho;
  Diagnostics& diagnostics = state.diagnostics;
  // The order matters: empty names are refused before the paths are used, and an output that is
  // also an input is refused before the files are read.
  if (!CheckRenderNames(settings, diagnostics) || !CheckOutputIsNoInput(settings, diagnostics) ||
      !LoadRenderInputs(settings, inputs, diagnostics))
    return false;
  // A layout made from blocks lists its entries row by row: one cell a group.
  Settings reading = settings;
  if (DrawsMetatiles(settings)) {
    if (!LayoutFromMetatiles(settings, inputs, diagnostics)) return false;
    // Changed in the copy only: 0 makes MakeGeometry take one cell a group, whatever --group says,
    // to match the raster order of the entries just made.
    reading.groupWidth = reading.groupHeight = 0;
  }
  // Sprites take their sizes from the settings and need no geometry, so g keeps its defaults for
  // them; that is why the palette test below asks for spriteWidth besides cellBits.
  if (settings.spriteWidth == 0 &&
      !MakeGeometry(console, reading, inputs, g, depthEcho, diagnostics))
    return false;
  std::vector<PaletteEntry> colours = ReadPaletteColours(inputs.palette);
  // A 16-colour palette is one bank's worth: repeated in every bank, so an
  // entry's bank (--bank at conversion) shows the picture's own colours.
  if (colours.size() == 16 && (g.cellBits == 4 || settings.spriteWidth > 0))
    for (int bank = 1; bank < 16; ++bank)
      colours.insert(colours.end(), colours.begin(), colours.begin() + 16);
  // Checked here once for both paths, before a pixel is drawn.
  if (colours.empty()) {
    Fail(diagnostics, MessageId::RenderEmptyPalette,
         FormatText(MessageText(settings.language, MessageId::RenderEmptyPalette),
                    settings.palettePath.c_str()));
    return false;
  }
  if (settings.spriteWidth > 0)
    return RenderSprites(console, settings, inputs, colours, diagnostics);
  RenderResult drawn;
  EncodedPicture file;
  // From here the picture is complete in memory; the warnings that follow come from the counts the
  // drawing left in drawn.
  if (!DrawPicture(settings, inputs, g, colours, drawn, file, diagnostics)) return false;
  // A header keeps each side's low 8 bits only: a map 257 cells wide reads
  // as 1, and the entries left over are the sign of it.
  if (drawn.entriesFound > drawn.entriesNeeded)
    WarnNow(console, settings.logEnabled, diagnostics, MessageId::RenderExtraEntries,
            FormatText(MessageText(settings.language, MessageId::RenderExtraEntries),
                       static_cast<long long>(drawn.entriesFound),
                       static_cast<long long>(drawn.entriesNeeded)));
  if (drawn.missingCells > 0) ReportMissing(console, settings, drawn, diagnostics);
  // Written even when cells are missing, so the user can look at what could be drawn.
  if (!WritePicture(console, settings, file, diagnostics)) return false;
  // Held back from MakeGeometry until now, so the depth is shown only for a picture that was
  // written.
  LogMessage(console, settings.logEnabled, depthEcho);
  LogMessage(console, settings.logEnabled,
             FormatText(MessageText(settings.language, MessageId::RenderDone), drawn.width,
                        drawn.height, settings.renderOutputPath.c_str()));
  // The picture stays on disk, but the run fails and prints no closing line, so a script does not
  // take an incomplete picture for a whole one.
  if (drawn.missingCells > 0) {
    Fail(diagnostics, MessageId::RenderIncomplete,
         MessageText(settings.language, MessageId::RenderIncomplete));
    return false;
  }
  PrintClosingLine(console, settings.logEnabled,
                   MessageText(settings.language, MessageId::Success));
  return true;
}
