#include "app/setup.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/output_checks.h"
#include "app/output_table.h"
#include "bitmap/any_picture_decoders.h"
#include "bitmap/bitmap_writer.h"
#include "bitmap/input_decoders.h"
#include "bitmap/palette_files.h"
#include "bitmap/picture_file.h"
#include "cells/bank_base.h"
#include "cells/cell_format.h"
#include "cells/group_banks.h"
#include "cells/palette_seeding.h"
#include "cells/picture_indexing.h"
#include "core/diagnostics.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "output/build_files.h"
#include "output/build_output.h"
#include "output/compressed_file.h"
#include "output/file_access.h"
#include "output/file_commit.h"
#include "output/format_text.h"
#include "output/platform.h"
#include "output/worker_tasks.h"

namespace {

bool Refuse(RunState& state, std::string message) {
  Fail(state.diagnostics, std::move(message));
  return false;
}

// A zero-filled buffer of `initialSize` bytes with room for `capacity`, or
// false when the size is over the limit or memory runs out. A cell table
// grows within that room during the conversion, and only the address space is
// taken here, so the pages of cells never added are never touched.
bool ReserveBuffer(std::vector<uint8_t>& buffer, int64_t capacity, int64_t initialSize) {
  if (capacity < 0 || capacity > kInt32Max) return false;
  try {
    buffer.reserve(static_cast<size_t>(capacity));
    buffer.assign(static_cast<size_t>(initialSize), 0);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

bool Refuse(RunState& state, const Settings& settings, MessageId id) {
  Fail(state.diagnostics, id, MessageText(settings.language, id));
  return false;
}

std::string CellTableFailure(const Settings& settings, int64_t size) {
  return FormatMessageText(settings.language, MessageId::CellTableAlloc,
                           static_cast<long long>(size));
}

// A file that could not be read: the POSIX grammar also says why.
std::string ReadFailure(const Settings& settings, std::string message, const std::string& path) {
  return settings.posixGrammar ? WithReadFailureReason(std::move(message), path) : message;
}

std::string ReferenceReadFailure(const Settings& settings) {
  return ReadFailure(
      settings,
      FormatMessageText(settings.language, MessageId::ReferenceRead, settings.cellPath.c_str()),
      settings.cellPath);
}

// The slash grammar's "size could not be read" for a missing or empty table;
// the POSIX grammar names the file and the cause.
std::string AppendReadFailure(const Settings& settings, bool empty) {
  const char* path = settings.cellPath.c_str();
  if (!settings.posixGrammar)
    return FormatMessageText(settings.language, MessageId::AppendSize, path);
  const std::string message = FormatMessageText(settings.language, MessageId::AppendRead, path);
  if (empty) return WithSystemReason(message, MessageText(settings.language, MessageId::FileEmpty));
  return WithReadFailureReason(message, settings.cellPath);
}

// Per-cell banks put a bank of its own into every 16-bit entry, so neither
// 8-bit entries nor one bank for all can go with them.
bool CheckCellBankOptions(Settings& settings, RunState& state) {
  if (!settings.bankOfEachCell) return true;
  settings.bankedCells = true;  // the cells are 4-bit, as with /CP
  if (!settings.layoutWide)
    return Refuse(state, MessageText(settings.language, MessageId::CellBanksNeedWideEntries));
  if (settings.entryBankGiven || settings.entryBank > 0)
    return Refuse(state, MessageText(settings.language, MessageId::CellBanksWithOneBank));
  return true;
}

// A sprite run cuts 8x8 cells frame by frame (the group is the frame) and
// writes objects, which take the place of the layout and name cells of a
// table of their own.
bool CheckSpriteOptions(Settings& settings, RunState& state) {
  if (settings.spriteWidth == 0 && settings.writeObjects) {
    settings.writeObjects = false;  // no objects to write
    Warn(state.diagnostics, MessageId::IdleWithoutSprites,
         FormatMessageText(settings.language, MessageId::IdleWithoutSprites, "--objects"));
  }
  if (settings.spriteWidth == 0) return true;
  if (settings.writeLayout || settings.writeLayoutSource)
    return Refuse(state, settings, MessageId::SpritesWithLayout);
  if (settings.cellMode != CellMode::New)
    return Refuse(state, settings, MessageId::SpritesWithCellFile);
  settings.cellWidth = 8;
  settings.cellHeight = 8;
  settings.groupWidth = settings.spriteWidth;
  settings.groupHeight = settings.spriteHeight;
  settings.layoutWide = true;  // the objects are read from 16-bit entries
  settings.writeObjects = true;
  return true;
}

// The most pixels a cell may hold: 4096 x 4096. The conversion's work space is
// a few cells, whatever the picture, so the cell size alone bounds it.
constexpr int64_t kMaxCellPixels = int64_t{1} << 24;

// Option combinations that cannot work, refused before any file is opened.
bool CheckOptions(Settings& settings, RunState& state) {
  const bool flips = settings.flipMode != FlipMode::None;
  if (settings.inputPath.empty()) return Refuse(state, settings, MessageId::NoInputName);
  if (int64_t{settings.cellWidth} * settings.cellHeight > kMaxCellPixels)
    return Refuse(state,
                  FormatMessageText(settings.language, MessageId::CellTooLarge, settings.cellWidth,
                                    settings.cellHeight, static_cast<int>(kMaxCellPixels)));
  if (settings.cellMode != CellMode::New && settings.cellPath.empty())
    return Refuse(state, settings, MessageId::NoCellFileName);
  if (flips && !settings.layoutWide) return Refuse(state, settings, MessageId::FlipNarrowEntries);
  if (flips && settings.noMerge) return Refuse(state, settings, MessageId::FlipNoMerge);
  if (settings.entryBank > 0 && !settings.layoutWide)
    return Refuse(state, settings, MessageId::BankNarrowEntries);
  if (!CheckSpriteOptions(settings, state)) return false;
  if (settings.groupWidth < settings.cellWidth) settings.groupWidth = settings.cellWidth;
  if (settings.groupHeight < settings.cellHeight) settings.groupHeight = settings.cellHeight;
  if (settings.groupWidth % settings.cellWidth != 0 ||
      settings.groupHeight % settings.cellHeight != 0)
    return Refuse(state, settings, MessageId::GroupNotMultiple);
  return CheckCellBankOptions(settings, state);
}

// The input's name with its extension replaced, in --output-dir when given.
std::string DefaultOutputName(const Settings& settings, const std::string& suffix) {
  const std::string name = MakeOutputName(settings.inputPath, suffix);
  if (settings.outputDir.empty()) return name;
#ifdef _WIN32
  const char* separators = "/\\";
#else
  const char* separators = "/";
#endif
  std::string folder = settings.outputDir;
  while (folder.size() > 1 && folder.find_last_of(separators) == folder.size() - 1)
    folder.pop_back();
  const size_t cut = name.find_last_of(separators);
  return folder + "/" + (cut == std::string::npos ? name : name.substr(cut + 1));
}

// Every output that is written and was given no name gets one after the input.
void FillDefaultNames(Settings& settings) {
  for (const OutputRow& row : OutputRows()) {
    if (!OutputWantsDefaultName(row, settings)) continue;
    std::string& path = settings.*row.path;
    if (path.empty()) path = DefaultOutputName(settings, std::string(row.suffix));
  }
}

// The banks a palette file gives, in any format it comes in: colours that
// lose bits as 15-bit colours are warned about, a file of no format refused
// with its reason. --palette-add writes the file back in the format it had.
bool TakePaletteBanks(const Settings& settings, RunState& state, IndexingRequest& request,
                      const std::string& path, const std::vector<uint8_t>& bytes) {
  const Language language = settings.language;
  PaletteFile file;
  std::string refusal;
  if (!ReadPaletteFile(bytes, language, file, refusal))
    return Refuse(state, FormatMessageText(language, MessageId::PalFileRefused, path.c_str(),
                                           refusal.c_str()));
  if (!request.strict) state.paletteAddFormat = file.format;
  const std::string inexact = InexactColoursWarning(file, path, language);
  if (!inexact.empty())
    Warn(state.diagnostics,
         file.inexactCount == 1 ? MessageId::PalFileInexactOne : MessageId::PalFileInexact,
         inexact);
  const bool onePalette = request.depth == 8;
  const std::vector<uint8_t> words = PaletteFileWords(file, onePalette ? 256 : 16);
  request.givenBanks = BanksFromPaletteFile(words, onePalette ? 256 : 16,
                                            onePalette ? 1 : request.maxBanks, !request.strict);
  if (request.givenBanks.empty())
    return Refuse(state, FormatText(MessageText(language, MessageId::AnyPaletteFileBad),
                                    path.c_str(), static_cast<long long>(bytes.size())));
  return true;
}
}  // namespace

// The palette file of --palette-in or --palette-add into the request. A
// seeded palette that does not exist yet starts empty.
bool ReadGivenPalette(const Settings& settings, RunState& state, IndexingRequest& request) {
  const bool strict = !settings.paletteInPath.empty();
  const std::string& path = strict ? settings.paletteInPath : settings.paletteAddPath;
  if (path.empty()) return true;
  request.paletteGiven = true;
  request.strict = strict;
  std::optional<std::vector<uint8_t>> loaded;
  LoadWholeFile(path, loaded);
  if (!loaded && !strict && NothingAtPath(path)) return true;
  // Made empty by this run or one before it to be locked: no colours yet.
  if (loaded && loaded->empty() && !strict) return true;
  if (!loaded)
    return Refuse(
        state,
        ReadFailure(settings,
                    FormatText(MessageText(settings.language, MessageId::AnyPaletteReadFailed),
                               path.c_str()),
                    path));
  state.filesRead.push_back(path);  // a prerequisite of the depfile
  return TakePaletteBanks(settings, state, request, path, *loaded);
}

// Built banks from a base: only banks of 16 can start there, and the base
// and the banks together must stay within bank 15.
bool CheckBankBase(const Settings& settings, RunState& state, int32_t banks) {
  const int32_t base = settings.bankBase;
  if (base == 0) return true;
  if (settings.depth == 8)
    return Refuse(state, MessageText(settings.language, MessageId::BankBaseNeedsBanks));
  if (base + banks <= 16) return true;
  return Refuse(state, FormatMessageText(settings.language, MessageId::BankBaseTooManyBanks, base,
                                         banks, base, 16 - base));
}

// Only the run's own palette format holds a stream; the paint programs'
// formats hold colours.
bool CheckPaletteFormat(const Settings& settings, RunState& state) {
  const PaletteFormat format = PaletteOutputFormat(settings);
  if (!settings.writePalette || format == PaletteFormat::Quarvel) return true;
  if (!settings.compressPalette.given || !settings.compressPalette.format) return true;
  constexpr const char* kNames[] = {"pal", "jasc", "gimp", "act", "hex", "png"};
  return Refuse(
      state, FormatMessageText(settings.language, MessageId::PaletteFormatNotCompressed,
                               settings.palettePath.c_str(), kNames[static_cast<size_t>(format)]));
}

IndexingRequest MakeIndexingRequest(const Settings& settings) {
  IndexingRequest request;
  request.depth = settings.depth == 8 ? 8 : 4;
  // Banks below the base belong to someone else: without --max-banks the run
  // may take the rest.
  request.maxBanks = settings.maxBanksGiven ? settings.maxBanks
                                            : std::min(settings.maxBanks, 16 - settings.bankBase);
  request.transparentGiven = settings.transparentGiven;
  request.transparentColour = settings.transparentColour;
  request.cellWidth = settings.cellWidth;
  request.cellHeight = settings.cellHeight;
  request.regionX = settings.regionX;
  request.regionY = settings.regionY;
  request.regionWidth = settings.regionWidth;
  request.regionHeight = settings.regionHeight;
  request.reduce = settings.quantize;
  request.dither = settings.dither;
  request.threads = settings.jobs > 0
                        ? settings.jobs
                        : static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  if (settings.bankOfEachGroup) {
    request.groupWidth = settings.groupWidth / settings.cellWidth;
    request.groupHeight = settings.groupHeight / settings.cellHeight;
  }
  return request;
}

namespace {

// The C source and its header must be two files, and a depfile can only
// name what make reads back as the same file. Checked once the default names
// are known, before anything is read or written.
bool CheckBuildOutputs(const Settings& settings, RunState& state) {
  const Language language = settings.language;
  if (settings.writeCSource && HeaderPathFor(settings.cSourcePath) == settings.cSourcePath)
    return Refuse(state, FormatText(MessageText(language, MessageId::HeaderIsCSource),
                                    settings.cSourcePath.c_str()));
  if (!settings.writeDepfile) return true;
  std::vector<std::string> names = DepfileTargets(settings);
  names.push_back(settings.inputPath);
  if (settings.cellMode != CellMode::New) names.push_back(settings.cellPath);
#ifdef _WIN32
  constexpr bool kDriveLetters = true;
#else
  constexpr bool kDriveLetters = false;
#endif
  for (const std::string& name : names)
    if (!MakeCanName(name, kDriveLetters))
      return Refuse(state,
                    FormatText(MessageText(language, MessageId::MakeCannotName), name.c_str()));
  return true;
}

// The input, mapped or read, as a picture: PNG, run-length, top-down and
// other depths are decoded, and the file itself is then let go. True also
// when the file is too short for its rows (`rowsMissing` set), which is
// refused once the picture's size has been checked.
bool LoadPicture(const Settings& settings, PictureReading reading, RunState& state,
                 std::string& rowsMissing) {
  const std::string& path = settings.inputPath;
  const Language language = settings.language;
  std::span<const uint8_t> bytes;
  std::shared_ptr<const void> owner;
  switch (LoadInputFile(path, HasImageSignature, PictureHeaderBytes, bytes, owner)) {
    case InputLoad::Loaded:
      break;
    case InputLoad::WrongStart:
      return Refuse(state, NotAnImageRefusal(path, language));
    case InputLoad::CannotRead:
      return Refuse(state, ReadFailure(settings, InputReadFailure(path, language), path));
  }
  state.filesRead.push_back(path);

  std::string refusal;
  const PictureDecode decode = DecodePictureFile(bytes, owner, path, language, reading,
                                                 state.picture, refusal, WorkersFor(settings.jobs));
  // A mapped file cut short under the decoder read zeros: that is no refusal
  // of the picture but a failed read.
  if (InputBytesLost(owner)) return Refuse(state, InputReadFailure(path, language));
  if (decode == PictureDecode::Refused) return Refuse(state, refusal);
  if (decode == PictureDecode::RowsMissing) rowsMissing = std::move(refusal);
  return true;
}

struct NamedFile {
  std::string path;
  std::string identity;
  bool device = false;
  // The output that writes this input back by design (the appended table,
  // the palette --palette-add grows); nullptr: none may.
  std::string Settings::*writtenBackBy = nullptr;
};

NamedFile IdentifyFile(const std::string& path, std::string Settings::*writtenBackBy = nullptr) {
  NamedFile file{path, {}, false, writtenBackBy};
  if (!GetFileIdentity(path, file.identity, file.device)) file.identity = "path:" + path;
  return file;
}

// Every file the run reads: the picture, the reference or appended table and
// the palette file.
std::vector<NamedFile> RunInputs(const Settings& settings) {
  std::vector<NamedFile> inputs{IdentifyFile(settings.inputPath)};
  if (settings.cellMode != CellMode::New)
    inputs.push_back(IdentifyFile(
        settings.cellPath, settings.cellMode == CellMode::Append ? &Settings::cellPath : nullptr));
  if (!settings.paletteInPath.empty()) inputs.push_back(IdentifyFile(settings.paletteInPath));
  if (!settings.paletteAddPath.empty())
    inputs.push_back(IdentifyFile(settings.paletteAddPath, &Settings::paletteAddPath));
  return inputs;
}

// No output may be a file the run reads, nor two outputs one file: either
// would lose data once the outputs are put in place. A character device
// such as /dev/null may take any number of outputs.
bool CheckOutputIdentities(std::span<const Settings> pictures, RunState& state) {
  const Language language = pictures.front().language;
  std::vector<NamedFile> inputs;
  for (const Settings& settings : pictures) inputs.push_back(IdentifyFile(settings.inputPath));
  const std::vector<NamedFile> shared = RunInputs(pictures.front());
  inputs.insert(inputs.end(), shared.begin() + 1, shared.end());
  std::vector<NamedFile> outputs;
  for (const OutputRow& row : OutputRows()) {
    for (const Settings& settings : pictures) {
      // The shared table and palette are named once, after the first picture.
      if (!row.eachPicture && &settings != &pictures.front()) break;
      if (!OutputEnabled(row, settings)) continue;
      const std::vector<std::string> files = OutputFiles(row, settings);
      for (size_t f = 0; f < files.size(); ++f) {
        const NamedFile output = IdentifyFile(files[f]);
        if (output.device) continue;
        for (const NamedFile& input : inputs) {
          const bool writtenBack = f == 0 && row.path != nullptr && row.path == input.writtenBackBy;
          if (output.identity == input.identity && !writtenBack)
            return Refuse(state, FormatText(MessageText(language, MessageId::OutputIsInput),
                                            output.path.c_str(), input.path.c_str()));
        }
        for (const NamedFile& earlier : outputs) {
          if (output.identity == earlier.identity)
            return Refuse(state, FormatText(MessageText(language, MessageId::OutputsAreOneFile),
                                            earlier.path.c_str(), output.path.c_str()));
        }
        outputs.push_back(output);
      }
    }
  }
  return true;
}

// A reference or appended table that is a picture: the run would take its
// bytes for cells, and Append would write a cell table over the picture.
bool CheckCellFileIsNoPicture(const Settings& settings, RunState& state) {
  if (settings.cellMode == CellMode::New) return true;
  uint8_t start[kPictureFileStartBytes] = {};
  const int32_t read = ReadFileInto(settings.cellPath, start, sizeof start);
  if (read <= 0 || !StartsAsPictureFile(std::span<const uint8_t>(start, static_cast<size_t>(read))))
    return true;
  return Refuse(state, FormatText(MessageText(settings.language, MessageId::CellFileIsPicture),
                                  settings.cellPath.c_str()));
}

// The picture loaded (LoadPicture) and the region checked against it; an
// unset region becomes the whole picture.
bool LoadCheckedPicture(Settings& settings, PictureReading reading, RunState& state) {
  const Language language = settings.language;
  std::string rowsMissing;
  if (!LoadPicture(settings, reading, state, rowsMissing)) return false;
  const Picture& picture = state.picture;
  if (settings.regionWidth == 0) settings.regionWidth = picture.width;
  if (settings.regionHeight == 0) settings.regionHeight = picture.height;
  if (settings.regionWidth > picture.width || settings.regionHeight > picture.height ||
      settings.regionX > picture.width || settings.regionY > picture.height)
    return Refuse(state,
                  FormatMessageText(language, MessageId::RegionOutside, settings.regionX,
                                    settings.regionY, settings.regionWidth, settings.regionHeight));
  if (picture.width == 0 || picture.height == 0)
    return Refuse(state, settings, MessageId::ImageEmpty);
  if (!rowsMissing.empty()) return Refuse(state, rowsMissing);
  return true;
}

// What the cells of the picture (indexed or not) need of it.
bool CheckCellsOfPicture(const Settings& settings, RunState& state) {
  if (settings.bankOfEachCell && state.picture.bits != 8)
    return Refuse(state, MessageText(settings.language, MessageId::CellBanksNeedEightBitPicture));
  if (settings.bankedCells && state.picture.bits != 8)
    return Refuse(state, settings, MessageId::BankNeeds256);
  const bool wholeFrames =
      settings.spriteWidth == 0 || (settings.regionWidth % settings.spriteWidth == 0 &&
                                    settings.regionHeight % settings.spriteHeight == 0);
  if (!wholeFrames)
    return Refuse(state, FormatMessageText(settings.language, MessageId::SpritesNotWholeFrames,
                                           settings.regionWidth, settings.regionHeight,
                                           settings.spriteWidth, settings.spriteHeight));
  return true;
}

// --banks=group: each group's cells must name one bank at most, and every
// position then takes its group's bank, empty ones too.
bool GiveGroupsOneBank(const Settings& settings, RunState& state) {
  if (!settings.bankOfEachGroup) return true;
  const CellShape shape{settings.cellWidth, settings.cellHeight, state.cellRowBytes,
                        state.cellBytes, true};
  const CellGroups groups{
      static_cast<int32_t>(CellsAcross(settings.regionWidth, shape.cellWidth)),
      static_cast<int32_t>(CellsAcross(settings.regionHeight, shape.cellHeight)),
      settings.groupWidth / settings.cellWidth, settings.groupHeight / settings.cellHeight};
  const PixelSource source = MakePixelSource(state.picture, settings.bankedCells);
  const GroupBankCheck check = CheckGroupBanks(
      ReadNamedBanks(source, shape, settings.regionX, settings.regionY, groups), groups);
  if (!check.agree)
    return Refuse(state, FormatMessageText(settings.language, MessageId::GroupInTwoBanks,
                                           settings.regionX + check.x * settings.cellWidth,
                                           settings.regionY + check.y * settings.cellHeight,
                                           check.bank, check.otherBank));
  state.positionBanks.clear();
  const int32_t across = static_cast<int32_t>(CeilDiv(groups.columns, groups.groupWidth));
  for (int32_t y = 0; y < groups.rows; ++y)
    for (int32_t x = 0; x < groups.columns; ++x)
      state.positionBanks.push_back(static_cast<int8_t>(check.bankOfGroup[static_cast<size_t>(
          y / groups.groupHeight * across + x / groups.groupWidth)]));
  return true;
}

// Whether a picture is read by its colours, before it is known whether it
// has a palette: a palette picture only when a palette option asks.
bool ColoursAsked(const Settings& settings) {
  return !settings.paletteInPath.empty() || !settings.paletteAddPath.empty() ||
         settings.depth != 0 || settings.transparentGiven || settings.bankBase > 0;
}

// Loads the input and decodes it into a picture, then refuses what the
// conversion cannot read: every check after the decoding keeps a later read
// inside the picture.
bool LoadInputImage(Settings& settings, RunState& state) {
  // A palette picture is read by its colours only when a palette option asks.
  const bool coloursAsked = ColoursAsked(settings);
  const PictureReading reading = !settings.posixGrammar ? PictureReading::PaletteOnly
                                 : coloursAsked         ? PictureReading::ByColour
                                                        : PictureReading::Any;
  if (!LoadCheckedPicture(settings, reading, state)) return false;
  const Picture& picture = state.picture;
  const bool palettePicture = picture.bits == 4 || picture.bits == 8;
  const bool readByColour =
      settings.posixGrammar && (picture.bits == 32 || (coloursAsked && palettePicture));
  if (readByColour && !IndexPictureByColour(settings, state)) return false;
  return CheckCellsOfPicture(settings, state);
}

// The cell file's bytes, read into state.cellTable, become the table's
// cells: with --compressed-input a file that starts with a stream header is
// unpacked, with `room` bytes reserved behind it for the cells Append adds. A
// trailing partial cell is not counted.
bool TakeTableCells(const Settings& settings, RunState& state, int64_t cellBytes, int64_t room) {
  UnpackedFile unpacked = UnpackIfCompressed(std::move(state.cellTable), settings.compressedInput);
  if (unpacked.status == UnpackStatus::Damaged)
    return Refuse(state, FormatText(MessageText(settings.language, MessageId::CellFileDamaged),
                                    settings.cellPath.c_str()));
  if (unpacked.status == UnpackStatus::Unpacked) {
    state.cellFileFormat = unpacked.format;
    const auto size = static_cast<int64_t>(unpacked.bytes.size());
    if (!ReserveBuffer(state.cellTable, size + room, 0))
      return Refuse(state, CellTableFailure(settings, size + room));
    state.cellTable.assign(unpacked.bytes.begin(), unpacked.bytes.end());
  } else {
    state.cellTable = std::move(unpacked.bytes);  // the buffer as it came, its room kept
  }
  state.cellCount = static_cast<int32_t>(static_cast<int64_t>(state.cellTable.size()) / cellBytes);
  return true;
}

// Reference mode: the cell file itself is the table, never added to.
bool LoadReferenceTable(const Settings& settings, RunState& state, int64_t cellBytes) {
  if (settings.blankFirstCell) return Refuse(state, settings, MessageId::ReferenceBlankFirst);
  if (settings.noMerge) return Refuse(state, settings, MessageId::ReferenceNoMerge);
  std::optional<std::vector<uint8_t>> loaded;
  LoadWholeFile(settings.cellPath, loaded);
  if (!loaded) return Refuse(state, ReferenceReadFailure(settings));
  state.filesRead.push_back(settings.cellPath);
  if (cellBytes > kInt32Max) return Refuse(state, CellTableFailure(settings, cellBytes));
  state.cellTable = std::move(*loaded);
  return TakeTableCells(settings, state, cellBytes, 0);
}

// Append mode: the existing cells first, room for every position after them.
// The table was locked before it was read (LockUpdatedFiles).
bool LoadAppendTable(const Settings& settings, RunState& state, int64_t cellBytes,
                     int64_t positions) {
  if (settings.blankFirstCell) return Refuse(state, settings, MessageId::AppendBlankFirst);
  std::optional<std::vector<uint8_t>> loaded;
  const int32_t size = LoadWholeFile(settings.cellPath, loaded);
  if (size <= 0) return Refuse(state, AppendReadFailure(settings, size == 0 && loaded));
  if (!loaded) return Refuse(state, ReferenceReadFailure(settings));
  const int64_t tableSize =
      size + positions * int64_t{settings.cellWidth} * int64_t{settings.cellHeight};
  if (cellBytes > kInt32Max || !ReserveBuffer(state.cellTable, tableSize, 0))
    return Refuse(state, CellTableFailure(settings, tableSize));
  // Exactly the bytes read: the room past them is only reserved.
  state.cellTable.assign(loaded->begin(), loaded->end());
  if (!TakeTableCells(settings, state, cellBytes, tableSize - size)) return false;
  state.initialCellCount = state.cellCount;
  state.filesRead.push_back(settings.cellPath);
  return true;
}

// The files a run reads and writes back, the append table and the palette of
// --palette-add, locked before either is read and held until the run ends,
// so that a second run waits and then reads what this one wrote. Both are
// taken in the order of their normal names, so two runs never wait for each
// other. Each folder's interrupted commits are settled first, so a file one
// left moved aside is back in place before it is read.
void LockUpdatedFiles(const Settings& settings, RunState& state) {
  struct Update {
    std::string order;
    const std::string* path;
    intptr_t* lock;
    bool* created;
  };
  std::vector<Update> updates;
  if (settings.cellMode == CellMode::Append)
    updates.push_back(
        {NormalPath(settings.cellPath), &settings.cellPath, &state.tableLock, nullptr});
  if (settings.paletteWriteBack && !settings.paletteAddPath.empty())
    updates.push_back({NormalPath(settings.paletteAddPath), &settings.paletteAddPath,
                       &state.paletteLock, &state.paletteCreated});
  std::sort(updates.begin(), updates.end(),
            [](const Update& a, const Update& b) { return a.order < b.order; });
  for (size_t i = 0; i < updates.size(); ++i) {
    RecoverFolder(FolderOfPath(*updates[i].path));
    // One file named twice is locked once: a second lock would wait for the first.
    if (i > 0 && updates[i].order == updates[i - 1].order) continue;
    PlatformFile lock;
    if (LockFileForUpdate(*updates[i].path, lock, updates[i].created))
      *updates[i].lock = lock.handle;
  }
}

}  // namespace

std::string InputReadFailure(const std::string& inputPath, Language language) {
  return FormatMessageText(language, MessageId::InputRead, inputPath.c_str());
}

// A picture without a palette, or a palette picture read by its colours,
// becomes the 8-bit picture of its colours: one palette, or banks of
// 16 cut into 4-bit cells.
bool IndexPictureByColour(Settings& settings, RunState& state) {
  IndexingRequest request = MakeIndexingRequest(settings);
  if (!ReadGivenPalette(settings, state, request)) return false;
  // The indexed picture takes the picture's place below.
  request.drawOverPicture = true;
  IndexingResult indexed;
  std::string refusal;
  const std::string tooLarge = FormatText(
      MessageText(settings.language, MessageId::AnyTooLarge), settings.inputPath.c_str(),
      static_cast<long long>(state.picture.width), static_cast<long long>(state.picture.height));
  bool done = false;
  try {
    done = IndexPicture(state.picture, request, settings.language, indexed, refusal);
  } catch (const std::bad_alloc&) {
    return Refuse(state, tooLarge);
  }
  // The indexing read every pixel, perhaps from a mapping: a file cut short
  // meanwhile read zeros, and the picture is let go below.
  if (InputBytesLost(state.picture.owner))
    return Refuse(state, InputReadFailure(settings.inputPath, settings.language));
  if (!done) return Refuse(state, refusal);
  // A reduced picture changes colours anyway: merging a few says nothing.
  if (indexed.mergedColours > 0 && !indexed.reduction.reduced) {
    const MessageId merged =
        indexed.mergedColours == 1 ? MessageId::AnyMergedColour : MessageId::AnyMergedColours;
    Warn(state.diagnostics, merged,
         FormatText(MessageText(settings.language, merged), indexed.mergedColours));
  }
  return TakeIndexedPicture(settings, state, std::move(indexed));
}

bool TakeIndexedPicture(Settings& settings, RunState& state, IndexingResult indexed) {
  state.picture = std::move(indexed.image);
  state.readByColours = true;
  state.builtBanks = indexed.banks;
  state.reduction = indexed.reduction;
  state.packingLowerBound = indexed.packingLowerBound;
  if (settings.depth == 8) return true;
  if (settings.bankBase > 0) {
    if (!CheckBankBase(settings, state, state.builtBanks)) return false;
    Picture moved = PictureFromBank(state.picture, state.builtBanks, settings.bankBase);
    if (moved.width == 0)
      return Refuse(
          state, FormatText(MessageText(settings.language, MessageId::AnyTooLarge),
                            settings.inputPath.c_str(), static_cast<long long>(state.picture.width),
                            static_cast<long long>(state.picture.height)));
    state.picture = std::move(moved);
  }
  // Each cell is drawn in its bank and the entries carry it, as --banks=cell:
  // no 8-bit entries, no one bank for all.
  if (!settings.layoutWide)
    return Refuse(state, MessageText(settings.language, MessageId::AnyBanksNeedWideEntries));
  if (settings.entryBankGiven || settings.entryBank > 0)
    return Refuse(state, MessageText(settings.language, MessageId::AnyBanksWithOneBank));
  settings.bankOfEachCell = true;
  return CheckCellBankOptions(settings, state);
}

std::string MakeOutputName(const std::string& source, const std::string& suffix) {
  std::string name = source;
  while (!name.empty()) {
    const char last = name.back();
    name.pop_back();
    if (last == '.') break;
  }
  if (name.size() < 2) name = source;
  return name + suffix;
}

bool PrepareRun(std::vector<Settings>& pictures, RunState& state) {
  Settings& first = pictures.front();
  if (!CheckOptions(first, state)) return false;
  const Settings options = first;  // before any picture's names are filled in
  for (Settings& picture : pictures) {
    const std::string input = picture.inputPath;
    picture = options;
    picture.inputPath = input;
    FillDefaultNames(picture);
  }
  for (Settings& picture : pictures) {
    if (!CheckStreamAndBlockOutputs(picture, state)) return false;
    if (!CheckBuildOutputs(picture, state)) return false;
  }
  if (!CheckPaletteFormat(first, state)) return false;
  if (!CheckBankBase(first, state, first.maxBanksGiven ? first.maxBanks : 0)) return false;
  if (!CheckOutputIdentities(pictures, state)) return false;
  if (!CheckCellFileIsNoPicture(first, state)) return false;
  // A dry run writes nothing back, so it neither locks nor makes a file to lock.
  if (!first.dryRun) LockUpdatedFiles(first, state);
  return true;
}

bool LoadPictureOfRun(Settings& settings, RunState& state) {
  return LoadCheckedPicture(settings, PictureReading::ByColour, state);
}

bool SetCellGeometry(const Settings& settings, RunState& state) {
  if (!CheckCellsOfPicture(settings, state)) return false;
  // The indexed PNG is 8-bit: a 16-colour picture read as it is has none to give.
  if (settings.saveIndexed && state.picture.bits != 8)
    return Refuse(state, MessageText(settings.language, MessageId::AnySaveIndexedNeedsEightBits));
  // 4-bit cells pack two pixels a byte: an odd width would leave half a byte.
  const bool fourBitCells = state.picture.bits == 4 || settings.bankedCells;
  if (fourBitCells && settings.cellWidth % 2 != 0)
    return Refuse(state, FormatMessageText(settings.language, MessageId::OddCellWidth,
                                           settings.cellWidth, settings.cellHeight));
  const int64_t cellBytes = CellBytesOf(settings, state.picture.bits);
  state.cellRowBytes = fourBitCells ? settings.cellWidth / 2 : settings.cellWidth;
  state.cellBytes = cellBytes > kInt32Max ? 0 : static_cast<int32_t>(cellBytes);
  return GiveGroupsOneBank(settings, state);
}

int64_t CellBytesOf(const Settings& settings, int32_t bits) {
  const int64_t cellPixels = int64_t{settings.cellWidth} * int64_t{settings.cellHeight};
  return bits == 4 || settings.bankedCells ? cellPixels / 2 : cellPixels;
}

int64_t RegionPositions(const Settings& settings) {
  return CeilDiv(settings.regionWidth, settings.cellWidth) *
         CeilDiv(settings.regionHeight, settings.cellHeight);
}

bool ReserveLayout(const Settings& settings, RunState& state) {
  const int64_t entries = CeilDiv(state.picture.height, settings.cellHeight) *
                          CeilDiv(state.picture.width, settings.cellWidth);
  const int64_t layoutSize =
      entries * (settings.layoutWide ? 2 : 1) + (settings.layoutHeader ? 16 : 0);
  if (!ReserveBuffer(state.layout, layoutSize, layoutSize))
    return Refuse(state, FormatMessageText(settings.language, MessageId::LayoutAlloc,
                                           static_cast<long long>(layoutSize)));
  return true;
}

// --blank=N with a table read from a file: cell N must be there, all zero.
bool CheckBlankOfTable(const Settings& settings, RunState& state, int64_t cellBytes) {
  if (!settings.blankCells) return true;
  const int32_t n = settings.blankCell;
  if (n >= state.cellCount)
    return Refuse(state, FormatMessageText(settings.language, MessageId::BlankPastTable, n,
                                           state.cellCount, n));
  const uint8_t* cell = state.cellTable.data() + n * cellBytes;
  if (std::all_of(cell, cell + cellBytes, [](uint8_t b) { return b == 0; })) return true;
  return Refuse(state, FormatMessageText(settings.language, MessageId::BlankNotBlank, n, n,
                                         settings.cellPath.c_str()));
}

// A new table: cell 0 is the blank one with --blank-first or --blank=0, and
// --blank=N keeps room for the blank cell it adds at N.
bool PrepareNewTable(const Settings& settings, RunState& state, int64_t positions,
                     int64_t cellBytes) {
  if (settings.blankFirstCell && settings.blankCells && settings.blankCell != 0)
    return Refuse(state, FormatMessageText(settings.language, MessageId::BlankWithBlankFirst,
                                           settings.blankCell));
  const bool blankFirst =
      settings.blankFirstCell || (settings.blankCells && settings.blankCell == 0);
  const int64_t tableSize = (positions + (blankFirst || settings.blankCells ? 1 : 0)) * cellBytes;
  if (cellBytes > kInt32Max ||
      !ReserveBuffer(state.cellTable, tableSize, blankFirst ? cellBytes : 0))
    return Refuse(state, CellTableFailure(settings, tableSize));
  state.cellCount = blankFirst ? 1 : 0;
  return true;
}

bool PrepareCellTable(const Settings& settings, RunState& state, int64_t positions) {
  const int64_t cellBytes = CellBytesOf(settings, state.picture.bits);
  switch (settings.cellMode) {
    case CellMode::New:
      return PrepareNewTable(settings, state, positions, cellBytes);
    case CellMode::Reference:
      return LoadReferenceTable(settings, state, cellBytes) &&
             CheckBlankOfTable(settings, state, cellBytes);
    case CellMode::Append:
      return LoadAppendTable(settings, state, cellBytes, positions) &&
             CheckBlankOfTable(settings, state, cellBytes);
  }
  return true;
}

bool RunSetup(Settings& settings, RunState& state) {
  std::vector<Settings> one{settings};
  if (!PrepareRun(one, state)) return false;
  settings = std::move(one.front());
  if (!LoadInputImage(settings, state)) return false;
  if (!SetCellGeometry(settings, state)) return false;
  if (!ReserveLayout(settings, state)) return false;
  return PrepareCellTable(settings, state, RegionPositions(settings));
}
