#include "app/posix_command_line.h"

#include <array>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/output_table.h"
#include "core/messages.h"
#include "output/build_files.h"
#include "output/compress.h"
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

// RRGGBB, six hexadecimal digits.
int32_t SetColour(std::string_view value, Settings& s) {
  if (value.size() != 6) return -1;
  uint32_t colour = 0;
  for (const char c : value) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return -1;
    colour = colour << 4 | static_cast<uint32_t>(digit);
  }
  s.transparentGiven = true;
  s.transparentColour = colour;
  return 1;
}

// What an option's apply step gives back: applied, a bad value, or one of
// kParseHelp / kParseVersion.
constexpr int32_t kApplied = 1;
constexpr int32_t kBadValue = -1;

int32_t Set(bool& flag, bool value) {
  flag = value;
  return kApplied;
}

int32_t SetFile(std::string_view value, std::string& field) {
  if (value.empty()) return kBadValue;
  field = std::string(value);
  return kApplied;
}

int32_t SetCellFile(std::string_view value, Settings& s, CellMode mode) {
  if (SetFile(value, s.cellPath) != kApplied) return kBadValue;
  s.cellMode = mode;
  return kApplied;
}

// WxH, both more than 0.
int32_t SetSize(std::string_view value, int32_t& width, int32_t& height) {
  std::array<int64_t, 2> n{};
  if (!ReadNumberList(value, "xX", n) || n[0] == 0 || n[1] == 0) return kBadValue;
  width = static_cast<int32_t>(n[0]);
  height = static_cast<int32_t>(n[1]);
  return kApplied;
}

int32_t SetRegion(std::string_view value, Settings& s) {
  std::array<int64_t, 4> n{};
  if (!ReadNumberList(value, ",", n) || n[2] == 0 || n[3] == 0) return kBadValue;
  s.regionX = static_cast<int32_t>(n[0]);
  s.regionY = static_cast<int32_t>(n[1]);
  s.regionWidth = static_cast<int32_t>(n[2]);
  s.regionHeight = static_cast<int32_t>(n[3]);
  return kApplied;
}

int32_t SetNumber(std::string_view value, int64_t highest, int32_t& field) {
  const int64_t n = ReadWholeNumber(value);
  if (n < 0 || n > highest) return kBadValue;
  field = static_cast<int32_t>(n);
  return kApplied;
}

// 8 or 16 (0x10 too): whether the value is 16; nullopt for anything else.
std::optional<bool> ReadBits(std::string_view value) {
  const int64_t bits = ReadWholeNumber(value);
  if (bits == 8) return false;
  if (bits == 16) return true;
  return std::nullopt;
}

// The names of the C and assembly outputs begin with the symbol, so it must
// be a C identifier as it stands.
int32_t SetSymbol(std::string_view value, std::string& field) {
  const std::string symbol(value);
  if (symbol.empty() || MakeCIdentifier(symbol) != symbol) return kBadValue;
  field = symbol;
  return kApplied;
}

int32_t SetFlip(std::string_view value, FlipMode& field) {
  static constexpr std::pair<std::string_view, FlipMode> kWords[] = {
      {"none", FlipMode::None},
      {"v", FlipMode::Vertical},
      {"h", FlipMode::Horizontal},
      {"both", FlipMode::Both},
  };
  for (const auto& [word, mode] : kWords) {
    if (value == word) {
      field = mode;
      return kApplied;
    }
  }
  return kBadValue;
}

// A map of at most 65535 cells a side, so the picture's sides stay in range
// for any cell size the render checks.
int32_t SetMapSize(std::string_view value, Settings& s) {
  std::array<int64_t, 2> n{};
  if (!ReadNumberList(value, "xX", n) || n[0] == 0 || n[1] == 0 || n[0] > 65535 || n[1] > 65535)
    return kBadValue;
  s.renderMapWidth = static_cast<int32_t>(n[0]);
  s.renderMapHeight = static_cast<int32_t>(n[1]);
  return kApplied;
}

// "none" keeps the data plain; any other value is a format's name.
int32_t SetCompression(std::string_view value, CompressionOption& field) {
  if (value == "none") {
    field = {true, std::nullopt};
    return kApplied;
  }
  const std::optional<CompressionFormat> format = ParseCompressionName(value);
  if (!format) return kBadValue;
  field = {true, format};
  return kApplied;
}

// --banks alone or =low: the low 4 bits of every pixel (/CP); =cell: each
// cell's bank from its pixels as well.
int32_t SetBanks(std::string_view value, Settings& s) {
  if (value != "" && value != "low" && value != "cell") return kBadValue;
  s.bankedCells = true;
  s.bankOfEachCell = value == "cell";
  return kApplied;
}

enum class Takes {
  Nothing,        // a switch; "--opt=VALUE" is malformed
  OptionalValue,  // only as "--opt=VALUE", so "--layout pic.bmp" keeps pic.bmp as INPUT
  Value,          // "--opt=VALUE" or "--opt VALUE"
};

// One row per option: its spellings, what it takes, what its message says it
// expects, its line of the usage text, and the one slash command it stands for.
// The options that switch an output on come from the output table instead.
struct PosixOption {
  char shortName;         // 0: long form only
  std::string_view name;  // with its "--"
  Takes takes;
  std::string_view valueName;        // as the usage text spells the value
  std::optional<MessageId> expects;  // for the malformed-value message; none for a switch
  MessageId help;
  int32_t (*apply)(std::string_view value, Settings& settings);
  const OutputRow* output;  // set: apply is the output's own switch, and help its description
};

constexpr MessageId kFile = MessageId::ExpectsFile;
constexpr MessageId kSize = MessageId::ExpectsSize;
constexpr MessageId kBits = MessageId::ExpectsBits;
constexpr std::nullopt_t kNone = std::nullopt;

// ChooseLanguage has read every --lang before the line is read, so that a
// fault before it speaks its language too: only the value is checked here.
int32_t CheckLanguage(std::string_view value) {
  return value == "en" || value == "ja" ? kApplied : kBadValue;
}

// The cell file: each also chooses the cell mode, so they stay here.
const PosixOption kCellFileOptions[] = {
    // Like the outputs' names, only as "--cells=FILE": "--cells --layout"
    // must not name a cell file "--layout".
    {0, "--cells", Takes::OptionalValue, "FILE", kFile, MessageId::HelpCells,
     [](std::string_view v, Settings& s) {
       if (!v.empty()) return SetCellFile(v, s, CellMode::New);
       s.cellMode = CellMode::New;
       return kApplied;
     },
     nullptr},
    {0, "--reference", Takes::Value, "FILE", kFile, MessageId::HelpReference,
     [](std::string_view v, Settings& s) { return SetCellFile(v, s, CellMode::Reference); },
     nullptr},
    {0, "--append", Takes::Value, "FILE", kFile, MessageId::HelpAppend,
     [](std::string_view v, Settings& s) { return SetCellFile(v, s, CellMode::Append); }, nullptr},
};

// Every other option, after the outputs in the usage text.
const PosixOption kOtherOptions[] = {
    {0, "--blank-first", Takes::Nothing, "", kNone, MessageId::HelpBlankFirst,
     [](std::string_view, Settings& s) { return Set(s.blankFirstCell, true); }, nullptr},
    {0, "--no-merge", Takes::Nothing, "", kNone, MessageId::HelpNoMerge,
     [](std::string_view, Settings& s) { return Set(s.noMerge, true); }, nullptr},
    {0, "--banks", Takes::OptionalValue, "low|cell", MessageId::ExpectsBanks, MessageId::HelpBanks,
     [](std::string_view v, Settings& s) { return SetBanks(v, s); }, nullptr},
    {0, "--flip", Takes::Value, "none|v|h|both", MessageId::ExpectsFlip, MessageId::HelpFlip,
     [](std::string_view v, Settings& s) { return SetFlip(v, s.flipMode); }, nullptr},
    {0, "--cell", Takes::Value, "WxH", kSize, MessageId::HelpCell,
     [](std::string_view v, Settings& s) { return SetSize(v, s.cellWidth, s.cellHeight); },
     nullptr},
    {0, "--group", Takes::Value, "WxH", kSize, MessageId::HelpGroup,
     [](std::string_view v, Settings& s) { return SetSize(v, s.groupWidth, s.groupHeight); },
     nullptr},
    {0, "--region", Takes::Value, "X,Y,W,H", MessageId::ExpectsRegion, MessageId::HelpRegion,
     [](std::string_view v, Settings& s) { return SetRegion(v, s); }, nullptr},
    {0, "--offset", Takes::Value, "N", MessageId::ExpectsOffset, MessageId::HelpOffset,
     [](std::string_view v, Settings& s) { return SetNumber(v, INT32_MAX, s.layoutOffset); },
     nullptr},
    {0, "--bank", Takes::Value, "N", MessageId::ExpectsBank, MessageId::HelpBank,
     [](std::string_view v, Settings& s) {
       s.entryBankGiven = true;
       return SetNumber(v, 15, s.entryBank);
     },
     nullptr},
    {0, "--entry-bits", Takes::Value, "8|16", kBits, MessageId::HelpEntryBits,
     [](std::string_view v, Settings& s) {
       const std::optional<bool> wide = ReadBits(v);
       if (!wide) return kBadValue;
       s.layoutWide = *wide;
       return kApplied;
     },
     nullptr},
    {0, "--header", Takes::Nothing, "", kNone, MessageId::HelpHeader,
     [](std::string_view, Settings& s) { return Set(s.layoutHeader, true); }, nullptr},
    {0, "--no-header", Takes::Nothing, "", kNone, MessageId::HelpNoHeader,
     [](std::string_view, Settings& s) { return Set(s.layoutHeader, false); }, nullptr},
    {0, "--black-zero", Takes::Nothing, "", kNone, MessageId::HelpBlackZero,
     [](std::string_view, Settings& s) { return Set(s.paletteZeroBlack, true); }, nullptr},
    {0, "--source-bits", Takes::Value, "8|16", kBits, MessageId::HelpSourceBits,
     [](std::string_view v, Settings& s) {
       const std::optional<bool> wide = ReadBits(v);
       if (!wide) return kBadValue;
       s.sourceBits = *wide ? 16 : 8;
       return kApplied;
     },
     nullptr},
    {0, "--depth", Takes::Value, "4|8", MessageId::ExpectsDepth, MessageId::HelpDepth,
     [](std::string_view v, Settings& s) {
       if (v != "4" && v != "8") return kBadValue;
       s.depth = v == "8" ? 8 : 4;
       return kApplied;
     },
     nullptr},
    {0, "--max-banks", Takes::Value, "N", MessageId::ExpectsMaxBanks, MessageId::HelpMaxBanks,
     [](std::string_view v, Settings& s) {
       s.maxBanksGiven = true;
       const int32_t result = SetNumber(v, 16, s.maxBanks);
       return result == kApplied && s.maxBanks == 0 ? kBadValue : result;
     },
     nullptr},
    {0, "--transparent", Takes::Value, "RRGGBB", MessageId::ExpectsColour,
     MessageId::HelpTransparent, [](std::string_view v, Settings& s) { return SetColour(v, s); },
     nullptr},
    {0, "--palette-in", Takes::Value, "FILE", kFile, MessageId::HelpPaletteIn,
     [](std::string_view v, Settings& s) {
       s.paletteAddPath.clear();
       s.paletteWriteBack = false;
       return SetFile(v, s.paletteInPath);
     },
     nullptr},
    {0, "--palette-add", Takes::Value, "FILE", kFile, MessageId::HelpPaletteAdd,
     [](std::string_view v, Settings& s) {
       s.paletteInPath.clear();
       s.paletteWriteBack = true;
       return SetFile(v, s.paletteAddPath);
     },
     nullptr},
    {0, "--compress", Takes::Value, "FORMAT", MessageId::ExpectsCompression,
     MessageId::HelpCompress,
     [](std::string_view v, Settings& s) { return SetCompression(v, s.compressAll); }, nullptr},
    {0, "--compress-cells", Takes::Value, "FORMAT", MessageId::ExpectsCompression,
     MessageId::HelpCompressCells,
     [](std::string_view v, Settings& s) { return SetCompression(v, s.compressCells); }, nullptr},
    {0, "--compress-layout", Takes::Value, "FORMAT", MessageId::ExpectsCompression,
     MessageId::HelpCompressLayout,
     [](std::string_view v, Settings& s) { return SetCompression(v, s.compressLayout); }, nullptr},
    {0, "--compress-palette", Takes::Value, "FORMAT", MessageId::ExpectsCompression,
     MessageId::HelpCompressPalette,
     [](std::string_view v, Settings& s) { return SetCompression(v, s.compressPalette); }, nullptr},
    {0, "--compressed-input", Takes::Nothing, "", kNone, MessageId::HelpCompressedInput,
     [](std::string_view, Settings& s) { return Set(s.compressedInput, true); }, nullptr},
    {0, "--symbol", Takes::Value, "NAME", MessageId::ExpectsSymbol, MessageId::HelpSymbol,
     [](std::string_view v, Settings& s) { return SetSymbol(v, s.symbol); }, nullptr},
    {0, "--verify", Takes::Nothing, "", kNone, MessageId::RenderHelpVerify,
     [](std::string_view, Settings& s) { return Set(s.verify, true); }, nullptr},
    {0, "--recover", Takes::Value, "DIR", kFile, MessageId::HelpRecover,
     [](std::string_view v, Settings& s) { return SetFile(v, s.recoverFolder); }, nullptr},
    {0, "--render", Takes::Nothing, "", kNone, MessageId::RenderHelpRender,
     [](std::string_view, Settings& s) { return Set(s.render, true); }, nullptr},
    {0, "--map", Takes::Value, "WxH", MessageId::RenderExpectsSize, MessageId::RenderHelpMap,
     [](std::string_view v, Settings& s) { return SetMapSize(v, s); }, nullptr},
    {'o', "--output", Takes::Value, "FILE", kFile, MessageId::RenderHelpOutput,
     [](std::string_view v, Settings& s) { return SetFile(v, s.renderOutputPath); }, nullptr},
    {'q', "--quiet", Takes::Nothing, "", kNone, MessageId::HelpQuiet,
     [](std::string_view, Settings& s) { return Set(s.logEnabled, false); }, nullptr},
    {'i', "--confirm", Takes::Nothing, "", kNone, MessageId::HelpConfirm,
     [](std::string_view, Settings& s) { return Set(s.confirmOverwrite, true); }, nullptr},
    {0, "--lang", Takes::Value, "en|ja", MessageId::ExpectsLanguage, MessageId::HelpLang,
     [](std::string_view v, Settings&) { return CheckLanguage(v); }, nullptr},
    {'h', "--help", Takes::Nothing, "", kNone, MessageId::HelpHelp,
     [](std::string_view, Settings&) { return kParseHelp; }, nullptr},
    {0, "--version", Takes::Nothing, "", kNone, MessageId::HelpVersion,
     [](std::string_view, Settings&) { return kParseVersion; }, nullptr},
};

// Every option in the order of the usage text: the cell file, the outputs,
// then the rest.
std::vector<PosixOption> AllOptions() {
  std::vector<PosixOption> options(std::begin(kCellFileOptions), std::end(kCellFileOptions));
  for (const OutputRow& row : OutputRows()) {
    if (row.option.empty()) continue;
    const Takes takes = row.path != nullptr ? Takes::OptionalValue : Takes::Nothing;
    options.push_back({0, row.option, takes, row.path != nullptr ? "FILE" : "",
                       row.path != nullptr ? std::optional(kFile) : kNone, row.help, nullptr,
                       &row});
  }
  options.insert(options.end(), std::begin(kOtherOptions), std::end(kOtherOptions));
  return options;
}

// An output's option switches it on; a name given replaces the path, an empty
// one keeps it, as an empty slash name does, so setup derives the default.
int32_t ApplyOption(const PosixOption& option, std::string_view value, Settings& settings) {
  if (option.output == nullptr) return option.apply(value, settings);
  settings.*option.output->flag = true;
  if (option.output->path != nullptr && !value.empty())
    settings.*option.output->path = std::string(value);
  return kApplied;
}

// "(/LB、省略時は 入力名.lay)" behind an output's description, from its row.
std::string HelpOf(const PosixOption& option, Language language) {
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

const PosixOption* FindLong(const std::vector<PosixOption>& options, std::string_view name) {
  for (const PosixOption& option : options)
    if (option.name == name) return &option;
  return nullptr;
}

const PosixOption* FindShort(const std::vector<PosixOption>& options, char letter) {
  for (const PosixOption& option : options)
    if (option.shortName == letter) return &option;
  return nullptr;
}

// The messages. Outside text goes in as an argument, never as a format.
std::string UnknownOption(Language language, std::string_view spelled) {
  return FormatMessageText(language, MessageId::UnknownOption, std::string(spelled).c_str());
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

std::string SecondInput(Language language, std::string_view first, std::string_view second) {
  return FormatMessageText(language, MessageId::SecondInput, std::string(first).c_str(),
                           std::string(second).c_str());
}

// One long option at args[i], its value from "=VALUE" or from the next
// argument; i is left on the last argument it used.
int32_t ReadLongOption(const std::vector<std::string>& args, size_t& i,
                       const std::vector<PosixOption>& options, Settings& settings,
                       std::string& message) {
  const std::string_view arg = args[i];
  const size_t equals = arg.find('=');
  const std::string_view name = arg.substr(0, equals);
  const PosixOption* option = FindLong(options, name);
  if (option == nullptr) {
    message = UnknownOption(settings.language, name);
    return -1;
  }
  std::optional<std::string_view> value;
  if (equals != std::string_view::npos) value = arg.substr(equals + 1);
  if (option->takes == Takes::Nothing && value) {
    message = UnexpectedValue(settings.language, *option, *value);
    return -1;
  }
  if (option->takes == Takes::Value && !value) {
    if (i + 1 >= args.size()) {
      message = MissingValue(settings.language, *option);
      return -1;
    }
    value = args[++i];
  }
  const std::string_view given = value.value_or(std::string_view{});
  const int32_t result = ApplyOption(*option, given, settings);
  if (result == kBadValue) message = BadValue(settings.language, *option, given);
  return result;
}

// A bundle of one-letter switches such as -qi. A letter that takes a value
// takes the rest of the bundle (-oout.png) or else the next argument (-o out.png).
int32_t ReadShortOptions(const std::vector<std::string>& args, size_t& i,
                         const std::vector<PosixOption>& options, Settings& settings,
                         std::string& message) {
  const std::string_view letters = std::string_view(args[i]).substr(1);
  for (size_t at = 0; at < letters.size(); ++at) {
    const PosixOption* option = FindShort(options, letters[at]);
    if (option == nullptr) {
      message = UnknownOption(settings.language, std::string("-") + letters[at]);
      return -1;
    }
    if (option->takes != Takes::Value) {
      const int32_t result = ApplyOption(*option, {}, settings);
      if (result != kApplied) return result;
      continue;
    }
    std::string_view value = letters.substr(at + 1);
    if (value.empty()) {
      if (i + 1 >= args.size()) {
        message = MissingValue(settings.language, *option);
        return -1;
      }
      value = args[++i];
    }
    const int32_t result = ApplyOption(*option, value, settings);
    if (result == kBadValue) message = BadValue(settings.language, *option, value);
    return result;
  }
  return kApplied;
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
      option.shortName != 0 ? std::string("  -") + option.shortName + ", " : std::string("      ");
  spelled += option.name;
  if (option.takes == Takes::Value) spelled += "=" + std::string(option.valueName);
  if (option.takes == Takes::OptionalValue) spelled += "[=" + std::string(option.valueName) + "]";
  constexpr size_t kHelpColumn = 32;
  constexpr size_t kLineColumns = 80;
  spelled.append(spelled.size() < kHelpColumn ? kHelpColumn - spelled.size() : 1, ' ');
  std::string text;
  const std::string indent(kHelpColumn, ' ');
  for (const std::string& line : WrapHelp(HelpOf(option, language), kLineColumns - kHelpColumn))
    text += (text.empty() ? spelled : indent) + line + "\n";
  return text;
}

}  // namespace

int32_t ReadPosixCommandLine(const std::vector<std::string>& args, Settings& settings,
                             std::string& message) {
  const std::vector<PosixOption> options = AllOptions();
  settings.posixGrammar = true;
  // Every message of the line, even one before --lang, speaks its language.
  settings.language = ChooseLanguage(args);
  // Without --group the group is the cell size, whatever --cell says.
  settings.groupWidth = 0;
  settings.groupHeight = 0;
  bool optionsEnded = false;
  bool haveInput = false;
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
      if (haveInput) {
        message = SecondInput(settings.language, settings.inputPath, arg);
        return -1;
      }
      settings.inputPath = arg;
      haveInput = true;
      continue;
    }
    const int32_t result = arg[1] == '-' ? ReadLongOption(args, i, options, settings, message)
                                         : ReadShortOptions(args, i, options, settings, message);
    if (result != kApplied) return result;
  }
  if (settings.groupWidth == 0) {
    settings.groupWidth = settings.cellWidth;
    settings.groupHeight = settings.cellHeight;
  }
  return 1;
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
  for (const PosixOption& option : AllOptions()) PrintMessage(console, UsageLine(option, language));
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
