// The two run-wide records. This header includes only core headers, so
// every module can read the records without depending on the run itself.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/colour_reduction_report.h"
#include "core/compression_format.h"
#include "core/diagnostics.h"
#include "core/messages.h"
#include "core/palette_format.h"
#include "core/picture.h"
#include "core/sprite_table.h"

enum class CellMode : int32_t {
  New = 0,        // a new cell table is built and written to cellPath
  Reference = 1,  // cells come from cellPath; nothing is added or written back
  Append = 2,     // cells come from cellPath; new cells go after them, all written back
};

enum class FlipMode : int32_t {
  None = 0,
  Vertical = 1,    // upside-down forms match
  Horizontal = 2,  // left-right mirrored forms match
  Both = 3,        // either, and the half turn
};

// The three data the outputs carry; each has a binary and a source output.
enum class OutputData : int32_t { Cells = 0, Layout = 1, Palette = 2 };
inline constexpr int32_t kOutputDataCount = 3;

// One compression option as given: `given` false while the option has not
// come; `format` empty for "none", which keeps the output plain.
struct CompressionOption {
  bool given = false;
  std::optional<CompressionFormat> format;
};

// Every option of the run. Set to defaults, overwritten by the command line,
// completed by setup; read-only from the conversion on.
struct Settings {
  std::string inputPath;                   // /F; required
  CellMode cellMode = CellMode::New;       // /CN /CR /CA; the last one wins
  std::string cellPath;                    // /CN /CR /CA (one field); New: empty -> input + ".cel"
  bool writeLayout = false;                // /LB
  std::string layoutPath;                  // /LB; empty -> ".lay"
  bool writeLayoutSource = false;          // /LS
  std::string layoutSourcePath;            // /LS; empty -> "_l.src"
  bool writeCellSource = false;            // /CS
  std::string cellSourcePath;              // /CS; empty -> "_c.src"
  bool writePalette = false;               // /PB
  std::string palettePath;                 // /PB; empty -> ".pal"
  bool writePaletteSource = false;         // /PS
  std::string paletteSourcePath;           // /PS; empty -> "_p.src"
  bool writeCSource = false;               // --c; C arrays, with a header beside them
  std::string cSourcePath;                 // --c; empty -> ".c"
  bool writeAsmSource = false;             // --asm; GNU assembly arrays
  std::string asmSourcePath;               // --asm; empty -> ".s"
  bool writeDepfile = false;               // --depfile; a make rule for the run
  std::string depfilePath;                 // --depfile; empty -> ".d"
  std::string symbol;                      // --symbol; empty: from the C or assembly name
  std::string commandLine;                 // the arguments as given, for the C and assembly
  bool cellSheetBitmap = false;            // /CG; also draw the cells into a bitmap
  bool blankFirstCell = false;             // /C0; cell 0 of a new table is all zeros
  bool noMerge = false;                    // /CZ; every position gets its own cell
  bool bankedCells = false;                // /CP; 8-bit image cut into 4-bit cells (low nibble)
  bool bankOfEachCell = false;             // --banks=cell; each entry's bank from its own pixels
                                           // (needs bankedCells: setup sets it)
  bool bankOfEachGroup = false;            // --banks=group; one bank for all cells of a group
                                           // (needs bankOfEachCell: setup sets it)
  FlipMode flipMode = FlipMode::None;      // /V
  int32_t regionX = 0;                     // /Z; top-left pixel of the region
  int32_t regionY = 0;                     // /Z
  int32_t regionWidth = 0;                 // /Z; 0 = not set, setup takes the image width
  int32_t regionHeight = 0;                // /Z; 0 = not set, setup takes the image height
  int32_t cellWidth = 8;                   // /DC
  int32_t cellHeight = 8;                  // /DC
  int32_t groupWidth = 8;                  // /DG; setup raises it to cellWidth
  int32_t groupHeight = 8;                 // /DG; setup raises it to cellHeight
  bool layoutWide = true;                  // /LW; true: 16-bit entries, false: 8-bit
  bool layoutHeader = true;                // /LH; 16-byte header before the entries
  int32_t layoutOffset = 0;                // /LO; added to every entry, 0 or more
  int32_t entryBank = 0;                   // /LP; 0 to 15
  bool entryBankGiven = false;             // --bank given, even as 0: per-cell banks refuse it
  bool paletteZeroBlack = false;           // /P0; palette entry 0 written as black
  int32_t sourceBits = 16;                 // /B; source text element width, 8 or 16
  bool confirmOverwrite = false;           // /O; ask before replacing a file
  bool logEnabled = true;                  // /N; progress and reports printed
  Language language = Language::Japanese;  // slash: always; POSIX: --lang or the locale
  bool verify = false;                     // --verify; the layout drawn back and compared
  std::string recoverFolder;               // --recover; only that folder's commits settled

  // --render: a cell table, a layout and a palette drawn back into a picture
  // (POSIX only). The three input names are cellPath, layoutPath and palettePath.
  bool render = false;
  std::string renderOutputPath;  // -o, --output; ".bmp" writes a BMP, else PNG
  int32_t renderMapWidth = 0;    // --map, in cells; 0 = from the layout's header
  int32_t renderMapHeight = 0;

  // Pictures other than 4- and 8-bit palette ones; the POSIX grammar only.
  // Set by the POSIX grammar: every PNG and BMP depth is read, and messages
  // give the system's reasons, never the file layer's codes.
  bool posixGrammar = false;
  int32_t depth = 0;  // --depth=4|8; 0: 4 for a picture to index, and for --render the palette's
  int32_t maxBanks = 16;                 // --max-banks; 1 to 16
  bool maxBanksGiven = false;            // --max-banks given, even as 16
  bool transparentGiven = false;         // --transparent
  uint32_t transparentColour = 0;        // --transparent=RRGGBB, as 0xRRGGBB
  std::string paletteInPath;             // --palette-in; its banks and colours fixed
  std::string paletteAddPath;            // --palette-add; its banks first, grown and written back
  bool paletteWriteBack = false;         // --palette-add
  bool saveIndexed = false;              // --save-indexed
  std::string saveIndexedPath;           // --save-indexed; empty -> "_indexed.png"
  bool quantize = false;                 // --quantize: colours reduced to fit, not refused
  DitherMode dither = DitherMode::None;  // --dither
  bool ditherGiven = false;
  CompressionOption compressAll;      // --compress; every data the run writes
  CompressionOption compressCells;    // --compress-cells; beats --compress
  CompressionOption compressLayout;   // --compress-layout; beats --compress
  CompressionOption compressPalette;  // --compress-palette; beats --compress
  // --sprites=WxH: the region cut into frames of W x H pixels, each drawn
  // by hardware objects; 0: no sprite run. Setup makes the cells 8x8 and
  // the group the frame.
  int32_t spriteWidth = 0;
  int32_t spriteHeight = 0;
  bool pivotGiven = false;  // --pivot=X,Y; else each frame's centre
  int32_t pivotX = 0;       // pixels from the frame's top-left corner
  int32_t pivotY = 0;
  bool keepEmpty = false;        // --keep-empty: empty cells are covered by objects too
  bool writeObjects = false;     // --objects; a sprite run always writes it
  std::string objectsPath;       // --objects; empty -> ".obj"
  bool compressedInput = false;  // --compressed-input: a cell file with a stream header is unpacked

  int32_t metatileWidth = 0;  // --metatiles=WxH, in cells; 0: no blocks
  int32_t metatileHeight = 0;
  bool writeBlockTable = false;  // --metatiles switches the two binaries on
  std::string blockTablePath;    // empty -> ".blk"
  bool writeBlockMap = false;
  std::string blockMapPath;  // empty -> ".bmap"
  bool writeBlockTableSource = false;
  std::string blockTableSourcePath;  // empty -> "_b.src"
  bool writeBlockMapSource = false;
  std::string blockMapSourcePath;  // empty -> "_m.src"
  bool writeJson = false;          // --json; an account of the run
  std::string jsonPath;            // empty -> ".json"; "-": standard output
  bool dryRun = false;             // --dry-run: everything but writing
  // Palette formats, banks from a base, the cell budget and blank cells
  // (POSIX only).
  std::optional<PaletteFormat> paletteFormat;  // --palette-format; none: by the output's name
  int32_t bankBase = 0;                        // --bank-base; built banks start at this bank
  int32_t maxCells = 0;                        // --max-cells; 0: as many as the entries can name
  bool paletteFromZero = false;  // --palette-from-zero; the palette holds banks 0 to base - 1 too
  bool blankCells = false;       // --blank; cells all of colour 0 are not stored
  int32_t blankCell = 0;         // the cell their entries name
  // Several pictures in one run (POSIX only): every picture named, in the
  // order given, the first also in inputPath. One picture leaves it empty.
  std::vector<std::string> inputPaths;
  std::string outputDir;  // --output-dir; each picture's outputs are named into it
  int32_t jobs = 0;       // -j, --jobs; 0: one worker a core
};

// The bytes one data's outputs hold, made once and shared by its binary and
// source outputs. `format` empty: the plain bytes (kept here only for the
// palette, which is built for its outputs; cells and layout are read in place).
struct PackedData {
  bool ready = false;
  std::optional<CompressionFormat> format;  // the one written; Auto stands resolved
  bool autoChosen = false;                  // the format came from Auto
  int64_t plainSize = 0;                    // the bytes before compression
  std::vector<uint8_t> bytes;
};

// What the run derives and owns. The three buffers live for the whole run and
// are released together at its end.
struct RunState {
  // The picture every reader reads, set once setup has read it: the input
  // file's rows in place (mapped or read), or decoded, or indexed by its
  // colours. Read-only; copies of the state share its rows.
  Picture picture;
  int32_t builtBanks = 0;      // banks of 16 colours built for the picture; 0: its own palette
  bool readByColours = false;  // indexed by its colours (any depth), not by its own indices
  ReductionReport reduction;   // --quantize: the picture converted is the reduced one

  int32_t cellBytes = 0;     // bytes of one cell
  int32_t cellRowBytes = 0;  // bytes of one cell row

  std::vector<uint8_t> cellTable;  // cellBytes per cell, back to back, cell 0 first
  int32_t cellCount = 0;
  int32_t initialCellCount = 0;  // Append: whole cells of the existing file

  std::vector<uint8_t> layout;  // optional header, then one entry per position
  int32_t maxCellIndex = 0;     // highest cell index + layoutOffset written
  // Per-cell banks: the bank of the first position that showed each cell, -1
  // for a cell no position showed; the cell sheet draws each cell in it.
  std::vector<int8_t> cellBanks;

  // --banks=group: each cell position's bank, its group's, region cells row
  // by row; empty: every position's bank is read from its pixels.
  std::vector<int8_t> positionBanks;
  // A sprite run: the frames' objects. The cell table then holds the
  // objects' cells, each object's run in its order.
  std::optional<SpriteTable> sprites;

  // Reference/Append: the stream the cell file was unpacked from; empty: plain.
  std::optional<CompressionFormat> cellFileFormat;
  std::array<PackedData, kOutputDataCount> packed;  // by OutputData

  // Every file the run read, in the order read: the picture, a reference or
  // appended cell table. The depfile names them as prerequisites, so a step
  // that reads another file adds it here.
  std::vector<std::string> filesRead;

  intptr_t tableLock = -1;      // Append: the cell table's lock, held until the run ends
  intptr_t paletteLock = -1;    // --palette-add: the palette file's lock, likewise
  bool paletteCreated = false;  // --palette-add: the run made the file, empty, to lock it
  // --palette-add: the format the file was read in, and so is written back in;
  // none for a file that had no colours yet (its name then chooses).
  std::optional<PaletteFormat> paletteAddFormat;

  // --metatiles: the block table and the block map as their files hold them.
  std::vector<uint8_t> blockTable;
  std::vector<uint8_t> blockMap;
  int64_t blockCount = 0;
  int32_t blockMapWidth = 0;  // blocks
  int32_t blockMapHeight = 0;
  // Banks no packing of the picture's colour sets can go below; -1: none packed.
  int32_t packingLowerBound = -1;
  // The one output file that goes to standard output, as named ("-" or a
  // name of the same file); empty: none.
  std::string standardOutputFile;

  // Every error, warning and note of the run, for the console to print.
  Diagnostics diagnostics;
};
