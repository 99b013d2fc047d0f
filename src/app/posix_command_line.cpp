#include "app/posix_command_line.h"

#include <array>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/option_suggestion.h"
#include "app/output_table.h"
#include "bitmap/palette_files.h"
#include "core/messages.h"
#include "output/build_files.h"
#include "output/compress.h"
#include "output/file_access.h"
#include "output/platform.h"

namespace {

// A decimal number, or a hexadecimal one behind "0x" or "0X" (as build
// scripts often hold them); -1 when empty, holding anything else, or above
// INT32_MAX. Decimal goes through the slash grammar's own ReadNumber.
int64_t ReadWholeNumber(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    int64_t value = 0;
    for (const char c : text.substr(2)) {
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) return -1;
      value = value * 16 + digit;
      if (value > INT32_MAX) return -1;
    }
    return value;
  }
  if (text.empty()) return -1;
  CommandCursor cursor{text, 0};
  const int64_t value = ReadNumber(cursor);
  if (cursor.pos != text.size() || value > INT32_MAX) return -1;
  return value;
}

// Exactly N numbers separated by one of `separators`; false otherwise.
template <size_t N>
bool ReadNumberList(std::string_view text, std::string_view separators,
                    std::array<int64_t, N>& numbers) {
  for (size_t i = 0; i < N; ++i) {
    // The "x" of a "0x" prefix separates nothing: a size of 0 is refused anyway.
    const bool hex = text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const size_t end = i + 1 < N ? text.find_first_of(separators, hex ? 2 : 0) : text.size();
    if (end == std::string_view::npos) return false;
    numbers[i] = ReadWholeNumber(text.substr(0, end));
    if (numbers[i] < 0) return false;
    text.remove_prefix(i + 1 < N ? end + 1 : end);
  }
  return true;
}

// The setters an option row names. Each reads one value into the field it
// names, checking it, and says whether it took it.

template <bool Settings::*Field, bool Value = true>
bool Switch(std::string_view, Settings& s) {
  s.*Field = Value;
  return true;
}

template <std::string Settings::*Field>
bool File(std::string_view value, Settings& s) {
  if (value.empty()) return false;
  s.*Field = std::string(value);
  return true;
}

// Lowest to Highest; `Given` (if any) records that the option came, even
// with the default value.
template <int32_t Settings::*Field, int64_t Lowest, int64_t Highest,
          bool Settings::*Given = nullptr>
bool Number(std::string_view value, Settings& s) {
  if constexpr (Given != nullptr) s.*Given = true;
  const int64_t n = ReadWholeNumber(value);
  if (n < Lowest || n > Highest) return false;
  s.*Field = static_cast<int32_t>(n);
  return true;
}

// WxH, both 1 to Highest.
template <int32_t Settings::*Width, int32_t Settings::*Height, int64_t Highest = INT32_MAX>
bool Size(std::string_view value, Settings& s) {
  std::array<int64_t, 2> n{};
  if (!ReadNumberList(value, "xX", n) || n[0] == 0 || n[1] == 0 || n[0] > Highest || n[1] > Highest)
    return false;
  s.*Width = static_cast<int32_t>(n[0]);
  s.*Height = static_cast<int32_t>(n[1]);
  return true;
}

// 8 or 16 (0x10 too).
template <auto Field, auto Narrow, auto Wide>
bool Bits(std::string_view value, Settings& s) {
  const int64_t bits = ReadWholeNumber(value);
  if (bits != 8 && bits != 16) return false;
  s.*Field = bits == 16 ? Wide : Narrow;
  return true;
}

// One of the words of `Words`, each with the value it stands for.
template <auto Field, const auto& Words>
bool Word(std::string_view value, Settings& s) {
  for (const auto& [word, meaning] : Words) {
    if (value == word) {
      s.*Field = meaning;
      return true;
    }
  }
  return false;
}

constexpr std::pair<std::string_view, FlipMode> kFlipWords[] = {
    {"none", FlipMode::None},
    {"v", FlipMode::Vertical},
    {"h", FlipMode::Horizontal},
    {"both", FlipMode::Both},
};
constexpr std::pair<std::string_view, int32_t> kDepthWords[] = {{"4", 4}, {"8", 8}};
constexpr std::pair<std::string_view, DitherMode> kDitherWords[] = {
    {"none", DitherMode::None},
    {"ordered", DitherMode::Ordered},
    {"diffusion", DitherMode::Diffusion},
};

// Given at all, even as "none", so that one without --quantize is told.
bool Dither(std::string_view value, Settings& s) {
  s.ditherGiven = true;
  return Word<&Settings::dither, kDitherWords>(value, s);
}

// "none" keeps the data plain; any other value is a format's name.
template <CompressionOption Settings::*Field>
bool Compression(std::string_view value, Settings& s) {
  if (value == "none") {
    s.*Field = {true, std::nullopt};
    return true;
  }
  const std::optional<CompressionFormat> format = ParseCompressionName(value);
  if (!format) return false;
  s.*Field = {true, format};
  return true;
}

// The cell file's options also choose the cell mode. Only --cells may come
// without a name: setup then derives it.
template <CellMode Mode>
bool CellFile(std::string_view value, Settings& s) {
  if (value.empty() && Mode != CellMode::New) return false;
  if (!value.empty()) s.cellPath = std::string(value);
  s.cellMode = Mode;
  return true;
}

// RRGGBB, six hexadecimal digits.
bool Colour(std::string_view value, Settings& s) {
  if (value.size() != 6) return false;
  uint32_t colour = 0;
  for (const char c : value) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return false;
    colour = colour << 4 | static_cast<uint32_t>(digit);
  }
  s.transparentGiven = true;
  s.transparentColour = colour;
  return true;
}

bool Region(std::string_view value, Settings& s) {
  std::array<int64_t, 4> n{};
  if (!ReadNumberList(value, ",", n) || n[2] == 0 || n[3] == 0) return false;
  s.regionX = static_cast<int32_t>(n[0]);
  s.regionY = static_cast<int32_t>(n[1]);
  s.regionWidth = static_cast<int32_t>(n[2]);
  s.regionHeight = static_cast<int32_t>(n[3]);
  return true;
}

// --banks alone or =low: the low 4 bits of every pixel (/CP); =cell: each
// cell's bank from its pixels as well.
// =group: one bank for all the cells of each group.
bool Banks(std::string_view value, Settings& s) {
  if (value != "" && value != "low" && value != "cell" && value != "group") return false;
  s.bankedCells = true;
  s.bankOfEachCell = value == "cell" || value == "group";
  s.bankOfEachGroup = value == "group";
  return true;
}

// WxH, multiples of 8: a frame of at most 255 cells each way.
bool Sprites(std::string_view value, Settings& s) {
  if (!Size<&Settings::spriteWidth, &Settings::spriteHeight, 2040>(value, s)) return false;
  return s.spriteWidth % 8 == 0 && s.spriteHeight % 8 == 0;
}

bool Pivot(std::string_view value, Settings& s) {
  std::array<int64_t, 2> n{};
  if (!ReadNumberList(value, ",", n) || n[0] > 32767 || n[1] > 32767) return false;
  s.pivotGiven = true;
  s.pivotX = static_cast<int32_t>(n[0]);
  s.pivotY = static_cast<int32_t>(n[1]);
  return true;
}

// The names of the C and assembly outputs begin with the symbol, so it must
// be a C identifier as it stands.
bool Symbol(std::string_view value, Settings& s) {
  const std::string symbol(value);
  if (symbol.empty() || MakeCIdentifier(symbol) != symbol) return false;
  s.symbol = symbol;
  return true;
}

// A palette file read as given (--palette-in) or grown and written back
// (--palette-add): the last of the two wins.
template <bool WriteBack>
bool PaletteFile(std::string_view value, Settings& s) {
  (WriteBack ? s.paletteInPath : s.paletteAddPath).clear();
  s.paletteWriteBack = WriteBack;
  return WriteBack ? File<&Settings::paletteAddPath>(value, s)
                   : File<&Settings::paletteInPath>(value, s);
}

// Blocks of WxH cells; the block table and the block map are then written,
// their sources only when asked for.
bool Metatiles(std::string_view value, Settings& s) {
  if (!Size<&Settings::metatileWidth, &Settings::metatileHeight, 65535>(value, s)) return false;
  s.writeBlockTable = true;
  s.writeBlockMap = true;
  return true;
}

// --blank alone names cell 0, the blank first cell of a new table.
bool Blank(std::string_view value, Settings& s) {
  s.blankCells = true;
  s.blankCell = 0;
  return value.empty() || Number<&Settings::blankCell, 0, INT32_MAX>(value, s);
}

bool PaletteFileFormat(std::string_view value, Settings& s) {
  s.paletteFormat = PaletteFormatOfName(value);
  return s.paletteFormat.has_value();
}

// ChooseLanguage has read every --lang before the line is read, so that a
// fault before it speaks its language too: only the value is checked here.
bool LanguageWord(std::string_view value, Settings&) { return value == "en" || value == "ja"; }

constexpr MessageId kFile = MessageId::ExpectsFile;
constexpr MessageId kSize = MessageId::ExpectsSize;
constexpr MessageId kBits = MessageId::ExpectsBits;
constexpr MessageId kCompression = MessageId::ExpectsCompression;
constexpr Takes kValue = Takes::Value;
using S = Settings;

// Every option but the outputs', in the order of the usage text; the
// outputs' options follow the cell file's (kOutputsFollow), made from the
// output table.
constexpr PosixOption kOptions[] = {
    // Like the outputs' names, only as "--cells=FILE": "--cells --layout"
    // must not name a cell file "--layout".
    {.name = "--cells",
     .takes = Takes::OptionalValue,
     .valueName = "FILE",
     .set = CellFile<CellMode::New>,
     .help = MessageId::HelpCells,
     .expects = kFile},
    {.name = "--reference",
     .takes = kValue,
     .valueName = "FILE",
     .set = CellFile<CellMode::Reference>,
     .help = MessageId::HelpReference,
     .expects = kFile},
    {.name = "--append",
     .takes = kValue,
     .valueName = "FILE",
     .set = CellFile<CellMode::Append>,
     .help = MessageId::HelpAppend,
     .expects = kFile},
    {.name = "--blank-first", .set = Switch<&S::blankFirstCell>, .help = MessageId::HelpBlankFirst},
    {.name = "--blank",
     .takes = Takes::OptionalValue,
     .valueName = "N",
     .set = Blank,
     .help = MessageId::HelpBlank,
     .expects = MessageId::ExpectsBlank},
    {.name = "--no-merge", .set = Switch<&S::noMerge>, .help = MessageId::HelpNoMerge},
    {.name = "--banks",
     .takes = Takes::OptionalValue,
     .valueName = "low|cell|group",
     .set = Banks,
     .help = MessageId::HelpBanks,
     .expects = MessageId::ExpectsBanks},
    {.name = "--flip",
     .takes = kValue,
     .valueName = "none|v|h|both",
     .set = Word<&S::flipMode, kFlipWords>,
     .help = MessageId::HelpFlip,
     .expects = MessageId::ExpectsFlip},
    {.name = "--cell",
     .takes = kValue,
     .valueName = "WxH",
     .set = Size<&S::cellWidth, &S::cellHeight>,
     .help = MessageId::HelpCell,
     .expects = kSize,
     .byDefault = "8x8"},
    {.name = "--group",
     .takes = kValue,
     .valueName = "WxH",
     .set = Size<&S::groupWidth, &S::groupHeight>,
     .help = MessageId::HelpGroup,
     .expects = kSize},
    {.name = "--sprites",
     .takes = kValue,
     .valueName = "WxH",
     .set = Sprites,
     .help = MessageId::HelpSprites,
     .expects = MessageId::ExpectsSprites},
    {.name = "--pivot",
     .takes = kValue,
     .valueName = "X,Y",
     .set = Pivot,
     .help = MessageId::HelpPivot,
     .expects = MessageId::ExpectsPivot},
    {.name = "--keep-empty", .set = Switch<&S::keepEmpty>, .help = MessageId::HelpKeepEmpty},
    {.name = "--region",
     .takes = kValue,
     .valueName = "X,Y,W,H",
     .set = Region,
     .help = MessageId::HelpRegion,
     .expects = MessageId::ExpectsRegion},
    {.name = "--offset",
     .takes = kValue,
     .valueName = "N",
     .set = Number<&S::layoutOffset, 0, INT32_MAX>,
     .help = MessageId::HelpOffset,
     .expects = MessageId::ExpectsOffset},
    {.name = "--bank",
     .takes = kValue,
     .valueName = "N",
     .set = Number<&S::entryBank, 0, 15, &S::entryBankGiven>,
     .help = MessageId::HelpBank,
     .expects = MessageId::ExpectsBank},
    {.name = "--entry-bits",
     .takes = kValue,
     .valueName = "8|16",
     .set = Bits<&S::layoutWide, false, true>,
     .help = MessageId::HelpEntryBits,
     .expects = kBits,
     .byDefault = "16"},
    {.name = "--max-cells",
     .takes = kValue,
     .valueName = "N",
     .set = Number<&S::maxCells, 1, INT32_MAX>,
     .help = MessageId::HelpMaxCells,
     .expects = MessageId::ExpectsMaxCells},
    {.name = "--header", .set = Switch<&S::layoutHeader>, .help = MessageId::HelpHeader},
    {.name = "--no-header",
     .set = Switch<&S::layoutHeader, false>,
     .help = MessageId::HelpNoHeader},
    {.name = "--black-zero", .set = Switch<&S::paletteZeroBlack>, .help = MessageId::HelpBlackZero},
    {.name = "--source-bits",
     .takes = kValue,
     .valueName = "8|16",
     .set = Bits<&S::sourceBits, 8, 16>,
     .help = MessageId::HelpSourceBits,
     .expects = kBits,
     .byDefault = "16"},
    {.name = "--depth",
     .takes = kValue,
     .valueName = "4|8",
     .set = Word<&S::depth, kDepthWords>,
     .help = MessageId::HelpDepth,
     .expects = MessageId::ExpectsDepth,
     .byDefault = "4"},
    {.name = "--max-banks",
     .takes = kValue,
     .valueName = "N",
     .set = Number<&S::maxBanks, 1, 16, &S::maxBanksGiven>,
     .help = MessageId::HelpMaxBanks,
     .expects = MessageId::ExpectsMaxBanks,
     .byDefault = "16"},
    {.name = "--bank-base",
     .takes = kValue,
     .valueName = "N",
     .set = Number<&S::bankBase, 0, 15>,
     .help = MessageId::HelpBankBase,
     .expects = MessageId::ExpectsBankBase,
     .byDefault = "0"},
    {.name = "--palette-from-zero",
     .set = Switch<&S::paletteFromZero>,
     .help = MessageId::HelpPaletteFromZero},
    {.name = "--transparent",
     .takes = kValue,
     .valueName = "RRGGBB",
     .set = Colour,
     .help = MessageId::HelpTransparent,
     .expects = MessageId::ExpectsColour},
    {.name = "--palette-in",
     .takes = kValue,
     .valueName = "FILE",
     .set = PaletteFile<false>,
     .help = MessageId::HelpPaletteIn,
     .expects = kFile},
    {.name = "--palette-add",
     .takes = kValue,
     .valueName = "FILE",
     .set = PaletteFile<true>,
     .help = MessageId::HelpPaletteAdd,
     .expects = kFile},
    {.name = "--quantize", .set = Switch<&S::quantize>, .help = MessageId::HelpQuantize},
    {.name = "--dither",
     .takes = kValue,
     .valueName = "MODE",
     .set = Dither,
     .help = MessageId::HelpDither,
     .expects = MessageId::ExpectsDither,
     .byDefault = "none"},
    {.name = "--palette-format",
     .takes = kValue,
     .valueName = "FORMAT",
     .set = PaletteFileFormat,
     .help = MessageId::HelpPaletteFormat,
     .expects = MessageId::ExpectsPaletteFormat},
    {.name = "--compress",
     .takes = kValue,
     .valueName = "FORMAT",
     .set = Compression<&S::compressAll>,
     .help = MessageId::HelpCompress,
     .expects = kCompression},
    {.name = "--compress-cells",
     .takes = kValue,
     .valueName = "FORMAT",
     .set = Compression<&S::compressCells>,
     .help = MessageId::HelpCompressCells,
     .expects = kCompression},
    {.name = "--compress-layout",
     .takes = kValue,
     .valueName = "FORMAT",
     .set = Compression<&S::compressLayout>,
     .help = MessageId::HelpCompressLayout,
     .expects = kCompression},
    {.name = "--compress-palette",
     .takes = kValue,
     .valueName = "FORMAT",
     .set = Compression<&S::compressPalette>,
     .help = MessageId::HelpCompressPalette,
     .expects = kCompression},
    {.name = "--compressed-input",
     .set = Switch<&S::compressedInput>,
     .help = MessageId::HelpCompressedInput},
    {.name = "--symbol",
     .takes = kValue,
     .valueName = "NAME",
     .set = Symbol,
     .help = MessageId::HelpSymbol,
     .expects = MessageId::ExpectsSymbol},
    {.name = "--metatiles",
     .takes = kValue,
     .valueName = "WxH",
     .set = Metatiles,
     .help = MessageId::HelpMetatiles,
     .expects = MessageId::ExpectsBlockSize},
    {.name = "--verify", .set = Switch<&S::verify>, .help = MessageId::RenderHelpVerify},
    {.name = "--dry-run", .set = Switch<&S::dryRun>, .help = MessageId::HelpDryRun},
    {.name = "--output-dir",
     .takes = kValue,
     .valueName = "DIR",
     .set = File<&S::outputDir>,
     .help = MessageId::HelpOutputDir,
     .expects = kFile},
    {.name = "--jobs",
     .letter = 'j',
     .takes = kValue,
     .valueName = "N",
     .set = Number<&S::jobs, 1, 1024>,
     .help = MessageId::HelpJobs,
     .expects = MessageId::ExpectsJobs},
    {.name = "--recover",
     .takes = kValue,
     .valueName = "DIR",
     .set = File<&S::recoverFolder>,
     .help = MessageId::HelpRecover,
     .expects = kFile},
    {.name = "--render", .set = Switch<&S::render>, .help = MessageId::RenderHelpRender},
    {.name = "--map",
     .takes = kValue,
     .valueName = "WxH",
     .set = Size<&S::renderMapWidth, &S::renderMapHeight, 65535>,
     .help = MessageId::RenderHelpMap,
     .expects = MessageId::RenderExpectsSize},
    {.name = "--output",
     .letter = 'o',
     .takes = kValue,
     .valueName = "FILE",
     .set = File<&S::renderOutputPath>,
     .help = MessageId::RenderHelpOutput,
     .expects = kFile},
    {.name = "--quiet",
     .letter = 'q',
     .set = Switch<&S::logEnabled, false>,
     .help = MessageId::HelpQuiet},
    {.name = "--confirm",
     .letter = 'i',
     .set = Switch<&S::confirmOverwrite>,
     .help = MessageId::HelpConfirm},
    {.name = "--lang",
     .takes = kValue,
     .valueName = "en|ja",
     .set = LanguageWord,
     .help = MessageId::HelpLang,
     .expects = MessageId::ExpectsLanguage},
    {.name = "--help", .letter = 'h', .help = MessageId::HelpHelp, .ends = PosixLine::Help},
    {.name = "--version", .help = MessageId::HelpVersion, .ends = PosixLine::Version},
};

constexpr std::string_view kOutputsFollow = "--append";

// An output's option switches it on; a name given replaces the path, an empty
// one keeps it, as an empty slash name does, so setup derives the default.
PosixLine ApplyOption(const PosixOption& option, std::string_view value, Settings& settings) {
  if (option.output != nullptr) {
    settings.*option.output->flag = true;
    if (option.output->path != nullptr && !value.empty())
      settings.*option.output->path = std::string(value);
    return PosixLine::Run;
  }
  if (option.set == nullptr) return option.ends;
  return option.set(value, settings) ? PosixLine::Run : PosixLine::Malformed;
}

const PosixOption* FindLong(const std::vector<PosixOption>& options, std::string_view name) {
  for (const PosixOption& option : options)
    if (option.name == name) return &option;
  return nullptr;
}

const PosixOption* FindShort(const std::vector<PosixOption>& options, char letter) {
  for (const PosixOption& option : options)
    if (option.letter == letter) return &option;
  return nullptr;
}

// The messages. Outside text goes in as an argument, never as a format.
std::string UnknownOption(Language language, std::string_view spelled) {
  return FormatMessageText(language, MessageId::UnknownOption, std::string(spelled).c_str());
}

// An unknown long option, with the known one nearest to it when one is near.
std::string UnknownLongOption(Language language, std::string_view spelled,
                              const std::vector<PosixOption>& options) {
  std::vector<std::string_view> names;
  for (const PosixOption& option : options) names.push_back(option.name);
  std::string text = UnknownOption(language, spelled);
  const std::optional<std::string_view> nearest = NearestName(spelled, names);
  if (nearest)
    text += FormatMessageText(language, MessageId::DidYouMean, std::string(*nearest).c_str());
  return text;
}

const char* ExpectsOf(Language language, const PosixOption& option) {
  return option.expects ? MessageText(language, *option.expects) : "";
}

std::string BadValue(Language language, const PosixOption& option, std::string_view value) {
  const std::string name(option.name);
  return FormatMessageText(language, MessageId::BadOptionValue, name.c_str(), name.c_str(),
                           std::string(value).c_str(), ExpectsOf(language, option));
}

std::string MissingValue(Language language, const PosixOption& option) {
  return FormatMessageText(language, MessageId::MissingOptionValue,
                           std::string(option.name).c_str(), ExpectsOf(language, option));
}

std::string UnexpectedValue(Language language, const PosixOption& option, std::string_view value) {
  const std::string name(option.name);
  return FormatMessageText(language, MessageId::UnexpectedOptionValue, name.c_str(), name.c_str(),
                           std::string(value).c_str());
}

// The pictures a response file names, one a line as compilers read them:
// blank lines skipped, a name kept whole with its spaces, a CR before the
// line break dropped. False when the file cannot be read.
bool ReadResponseFile(const std::string& path, std::vector<std::string>& names) {
  std::optional<std::vector<uint8_t>> loaded;
  LoadWholeFile(path, loaded);
  if (!loaded) return false;
  std::string line;
  const auto take = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") != std::string::npos) names.push_back(line);
    line.clear();
  };
  for (const uint8_t byte : *loaded) {
    if (byte == '\n')
      take();
    else
      line += static_cast<char>(byte);
  }
  take();
  return true;
}

PosixReading Malformed(std::string message) { return {PosixLine::Malformed, std::move(message)}; }

// The option applied to its value; a refused value gives its message.
PosixReading Apply(const PosixOption& option, std::string_view value, Settings& settings) {
  const PosixLine line = ApplyOption(option, value, settings);
  if (line == PosixLine::Malformed) return Malformed(BadValue(settings.language, option, value));
  return {line, {}};
}

// One long option at args[i], its value from "=VALUE" or from the next
// argument; i is left on the last argument it used.
PosixReading ReadLongOption(const std::vector<std::string>& args, size_t& i,
                            const std::vector<PosixOption>& options, Settings& settings) {
  const std::string_view arg = args[i];
  const size_t equals = arg.find('=');
  const std::string_view name = arg.substr(0, equals);
  const PosixOption* option = FindLong(options, name);
  if (option == nullptr) return Malformed(UnknownLongOption(settings.language, name, options));
  std::optional<std::string_view> value;
  if (equals != std::string_view::npos) value = arg.substr(equals + 1);
  if (option->takes == Takes::Nothing && value)
    return Malformed(UnexpectedValue(settings.language, *option, *value));
  if (option->takes == Takes::Value && !value) {
    if (i + 1 >= args.size()) return Malformed(MissingValue(settings.language, *option));
    value = args[++i];
  }
  return Apply(*option, value.value_or(std::string_view{}), settings);
}

// A bundle of one-letter switches such as -qi. A letter that takes a value
// takes the rest of the bundle (-oout.png) or else the next argument (-o out.png).
PosixReading ReadShortOptions(const std::vector<std::string>& args, size_t& i,
                              const std::vector<PosixOption>& options, Settings& settings) {
  const std::string_view letters = std::string_view(args[i]).substr(1);
  for (size_t at = 0; at < letters.size(); ++at) {
    const PosixOption* option = FindShort(options, letters[at]);
    if (option == nullptr)
      return Malformed(UnknownOption(settings.language, std::string("-") + letters[at]));
    if (option->takes != Takes::Value) {
      const PosixReading reading = Apply(*option, {}, settings);
      if (reading.line != PosixLine::Run) return reading;
      continue;
    }
    std::string_view value = letters.substr(at + 1);
    if (value.empty()) {
      if (i + 1 >= args.size()) return Malformed(MissingValue(settings.language, *option));
      value = args[++i];
    }
    return Apply(*option, value, settings);
  }
  return {};
}

// The bytes of the UTF-8 character that starts with `lead`.
size_t CharacterSize(unsigned char lead) {
  return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// A terminal gives the Japanese characters (three UTF-8 bytes or more) two
// columns, as Shift_JIS gives them two bytes.
bool Wide(std::string_view character) { return character.size() >= 3; }

// Where a line may end before `after`: 2 at a space or behind Japanese
// punctuation, 1 between two characters of which one is Japanese (where
// Japanese may break, but punctuation stays with the character it belongs
// to), 0 elsewhere, so ASCII words stay whole.
int BreakBefore(std::string_view before, std::string_view after) {
  if (after == " ") return 2;
  for (const std::string_view punctuation : {"、", "。", "）"})
    if (before == punctuation) return 2;
  if (!Wide(before) && !Wide(after)) return 0;
  for (const std::string_view closing :
       {"、", "。", "）", "」", "ー", "ッ", "ャ", "ュ", "ョ", ")", ",", ".", ":", "]"})
    if (after == closing) return 0;
  for (const std::string_view opening : {"（", "「", "(", "["})
    if (before == opening) return 0;
  return 1;
}

// A place a line may end: its end and where the next line begins.
struct LineBreak {
  size_t end = std::string_view::npos;
  size_t next = 0;
};

// `text` in lines of at most `width` columns, each broken at the last space
// or Japanese punctuation that fits, else between Japanese characters; a run
// of text with no break stays one line.
std::vector<std::string> WrapHelp(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  size_t start = 0;
  size_t columns = 0;
  std::array<LineBreak, 3> last{};  // by BreakBefore's answer
  std::string_view before;
  for (size_t i = 0; i < text.size();) {
    const std::string_view character =
        text.substr(i, CharacterSize(static_cast<unsigned char>(text[i])));
    const int kind = i > start ? BreakBefore(before, character) : 0;
    if (kind > 0) last[kind] = {i, character == " " ? i + 1 : i};
    const size_t characterColumns = Wide(character) ? 2 : 1;
    const LineBreak chosen = last[2].end != std::string_view::npos ? last[2] : last[1];
    if (columns + characterColumns > width && chosen.end != std::string_view::npos) {
      lines.emplace_back(text.substr(start, chosen.end - start));
      start = i = chosen.next;
      columns = 0;
      last = {};
      continue;
    }
    columns += characterColumns;
    before = character;
    i += character.size();
  }
  lines.emplace_back(text.substr(start));
  return lines;
}

// "  -q, --quiet" or "      --cells=FILE", padded to the column of the help,
// the help wrapped to fit 80 columns, its later lines in that column.
std::string UsageLine(const PosixOption& option, Language language) {
  std::string spelled =
      option.letter != 0 ? std::string("  -") + option.letter + ", " : std::string("      ");
  spelled += OptionSpelling(option);
  constexpr size_t kHelpColumn = 32;
  constexpr size_t kLineColumns = 80;
  spelled.append(spelled.size() < kHelpColumn ? kHelpColumn - spelled.size() : 1, ' ');
  std::string text;
  const std::string indent(kHelpColumn, ' ');
  for (const std::string& line : WrapHelp(OptionHelp(option, language), kLineColumns - kHelpColumn))
    text += (text.empty() ? spelled : indent) + line + "\n";
  return text;
}

}  // namespace

std::vector<PosixOption> PosixOptions() {
  std::vector<PosixOption> options;
  for (const PosixOption& option : kOptions) {
    options.push_back(option);
    if (option.name != kOutputsFollow) continue;
    for (const OutputRow* row : OutputRowsInReadingOrder()) {
      if (row->option.empty()) continue;
      const bool named = row->path != nullptr;
      options.push_back({.name = row->option,
                         .takes = named ? Takes::OptionalValue : Takes::Nothing,
                         .valueName = named ? "FILE" : "",
                         .help = row->help,
                         .expects = named ? std::optional(kFile) : std::nullopt,
                         .output = row});
    }
  }
  return options;
}

std::string OptionSpelling(const PosixOption& option) {
  std::string spelled(option.name);
  if (option.takes == Takes::Value) spelled += "=" + std::string(option.valueName);
  if (option.takes == Takes::OptionalValue) spelled += "[=" + std::string(option.valueName) + "]";
  return spelled;
}

// "(/LB、省略時は 入力名.lay)" behind an output's description, from its row.
std::string OptionHelp(const PosixOption& option, Language language) {
  const std::string help = MessageText(language, option.help);
  if (option.output == nullptr) return help;
  const OutputRow& row = *option.output;
  std::string slash = std::string(row.slash);
  if (row.path != nullptr)
    slash += FormatMessageText(
        language, row.slash.empty() ? MessageId::HelpDefaultNameAlone : MessageId::HelpDefaultName,
        std::string(row.suffix).c_str());
  return help + " (" + slash + ")";
}

PosixReading ReadPosixCommandLine(const std::vector<std::string>& args, Settings& settings) {
  const std::vector<PosixOption> options = PosixOptions();
  settings.posixGrammar = true;
  // Every message of the line, even one before --lang, speaks its language.
  settings.language = ChooseLanguage(args);
  // Without --group the group is the cell size, whatever --cell says.
  settings.groupWidth = 0;
  settings.groupHeight = 0;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument (an unset shell variable, say) names nothing.
    if (arg.empty()) continue;
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    // "-" alone is a file name, as in other tools; past "--" everything is.
    if (optionsEnded || arg[0] != '-' || arg == "-") {
      if (!optionsEnded && arg[0] == '@') {
        if (!ReadResponseFile(arg.substr(1), settings.inputPaths))
          return Malformed(
              FormatMessageText(settings.language, MessageId::ResponseFileUnread, arg.c_str() + 1));
        continue;
      }
      settings.inputPaths.push_back(arg);
      continue;
    }
    const PosixReading reading = arg[1] == '-' ? ReadLongOption(args, i, options, settings)
                                               : ReadShortOptions(args, i, options, settings);
    if (reading.line != PosixLine::Run) return reading;
  }
  if (!settings.inputPaths.empty()) settings.inputPath = settings.inputPaths.front();
  // One picture runs as it always has.
  if (settings.inputPaths.size() == 1) settings.inputPaths.clear();
  if (settings.groupWidth == 0) {
    settings.groupWidth = settings.cellWidth;
    settings.groupHeight = settings.cellHeight;
  }
  return {};
}

Language ChooseLanguage(const std::vector<std::string>& args) {
  std::optional<std::string_view> chosen;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--") break;
    if (arg.starts_with("--lang=")) chosen = arg.substr(7);
    if (arg == "--lang" && i + 1 < args.size()) chosen = args[++i];
  }
  if (chosen == "en") return Language::English;
  if (chosen == "ja") return Language::Japanese;
  return PlatformUserLanguage();
}

void PrintPosixUsage(Console& console) {
  const Language language = console.language;
  const auto print = [&console, language](MessageId id) {
    PrintMessage(console, MessageText(language, id));
  };
  PrintMessage(console, "\n");
  print(MessageId::PosixUsageLine);
  print(MessageId::PosixUsageSlashLine);
  PrintMessage(console, "\n");
  for (const PosixOption& option : PosixOptions())
    PrintMessage(console, UsageLine(option, language));
  PrintMessage(console, "\n");
  print(MessageId::PosixUsageValues);
  print(MessageId::HelpHexNumbers);
  print(MessageId::PosixUsageDashes);
  print(MessageId::PosixUsageSlashFirst);
  print(MessageId::PosixUsageAbsolute);
  print(MessageId::PosixUsageExit);
  PrintMessage(console, "\n");
  print(MessageId::UsageDefaultsLabel);
  print(MessageId::UsageDefaults);
}
