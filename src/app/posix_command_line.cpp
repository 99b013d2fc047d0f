#include "app/posix_command_line.h"

#include <array>
#include <iterator>
#include <optional>
#include <utility>

#include "app/command_line.h"
#include "app/output_table.h"
#include "output/compress.h"

namespace {

// A value made only of digits, read with the slash grammar's own ReadNumber so
// both grammars share the 64-bit limit; -1 when empty, holding anything else,
// or above INT32_MAX.
int64_t ReadWholeNumber(std::string_view text) {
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
    const size_t end = i + 1 < N ? text.find_first_of(separators) : text.size();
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

// "8" or "16": whether the value is 16; nullopt for anything else.
std::optional<bool> ReadBits(std::string_view value) {
  if (value == "8") return false;
  if (value == "16") return true;
  return std::nullopt;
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
  s.bankMode = true;
  s.bankPerCell = value == "cell";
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
  std::string_view valueName;  // as the usage text spells the value
  std::string_view expects;    // for the malformed-value message
  std::string_view help;
  int32_t (*apply)(std::string_view value, Settings& settings);
  const OutputRow* output;  // set: apply is the output's own switch, and help its description
  // Set: the catalogue's texts, in the run's language, in place of help and expects.
  std::optional<MessageId> helpMessage{};
  std::optional<MessageId> expectsMessage{};
};

constexpr std::string_view kFile = "ファイル名";
constexpr std::string_view kSize = "幅x高さ、それぞれ1～2147483647";
constexpr std::string_view kBits = "8 または 16";

// The cell file: each also chooses the cell mode, so they stay here.
const PosixOption kCellFileOptions[] = {
    {0, "--cells", Takes::Value, "FILE", kFile,
     "新規作成するセルファイル (/CN、指定がなければ 入力名.cel)",
     [](std::string_view v, Settings& s) { return SetCellFile(v, s, CellMode::New); }, nullptr},
    {0, "--reference", Takes::Value, "FILE", kFile, "参照するセルファイル (/CR、.bmp不可)",
     [](std::string_view v, Settings& s) { return SetCellFile(v, s, CellMode::Reference); },
     nullptr},
    {0, "--append", Takes::Value, "FILE", kFile, "追記するセルファイル (/CA、.bmp不可)",
     [](std::string_view v, Settings& s) { return SetCellFile(v, s, CellMode::Append); }, nullptr},
};

// Every other option, after the outputs in the usage text.
const PosixOption kOtherOptions[] = {
    {0, "--blank-first", Takes::Nothing, "", "", "最初のセルデータは空白を定義 (/C0)",
     [](std::string_view, Settings& s) { return Set(s.blankFirstCell, true); }, nullptr},
    {0, "--no-merge", Takes::Nothing, "", "", "セル圧縮しない(=同一パターンをまとめない) (/CZ)",
     [](std::string_view, Settings& s) { return Set(s.noCompress, true); }, nullptr},
    {0, "--banks", Takes::OptionalValue, "low|cell", "low または cell",
     "１６色１６バンクモード(２５６色.bmpのみ) low:色の下位4bit (/CP、省略時)、"
     "cell:バンクもセルごとに",
     [](std::string_view v, Settings& s) { return SetBanks(v, s); }, nullptr},
    {0, "--flip", Takes::Value, "none|v|h|both", "none, v, h, both のいずれか",
     "フリップの有無 なし/縦/横/縦横 (/V0～/V3)",
     [](std::string_view v, Settings& s) { return SetFlip(v, s.flipMode); }, nullptr},
    {0, "--cell", Takes::Value, "WxH", kSize, "１セルのサイズ (/DC、初期値 8x8)",
     [](std::string_view v, Settings& s) { return SetSize(v, s.cellWidth, s.cellHeight); },
     nullptr},
    {0, "--group", Takes::Value, "WxH", kSize, "１グループのサイズ (/DG)",
     [](std::string_view v, Settings& s) { return SetSize(v, s.groupWidth, s.groupHeight); },
     nullptr},
    {0, "--region", Takes::Value, "X,Y,W,H",
     "X,Y,幅,高さ、X,Yは0～2147483647、幅,高さは1～2147483647", "対象範囲の指定 (/Z)",
     [](std::string_view v, Settings& s) { return SetRegion(v, s); }, nullptr},
    {0, "--offset", Takes::Value, "N", "0～2147483647",
     "レイアウト出力時、Nを追加した値を書き込む (/LO)",
     [](std::string_view v, Settings& s) { return SetNumber(v, INT32_MAX, s.layoutOffset); },
     nullptr},
    {0, "--bank", Takes::Value, "N", "0～15", "レイアウト出力時、パレットバンクを設定 (/LP)",
     [](std::string_view v, Settings& s) {
       s.paletteBankGiven = true;
       return SetNumber(v, 15, s.paletteBank);
     },
     nullptr},
    {0, "--entry-bits", Takes::Value, "8|16", kBits,
     "レイアウト１つあたりのサイズ (/LW0:8bit,/LW1:16bit、初期値 16)",
     [](std::string_view v, Settings& s) {
       const std::optional<bool> wide = ReadBits(v);
       if (!wide) return kBadValue;
       s.layoutWide = *wide;
       return kApplied;
     },
     nullptr},
    {0, "--header", Takes::Nothing, "", "", "レイアウトにヘッダをつける (/LH1、初期値)",
     [](std::string_view, Settings& s) { return Set(s.layoutHeader, true); }, nullptr},
    {0, "--no-header", Takes::Nothing, "", "", "レイアウトにヘッダをつけない (/LH0)",
     [](std::string_view, Settings& s) { return Set(s.layoutHeader, false); }, nullptr},
    {0, "--black-zero", Takes::Nothing, "", "", "パレット０番を黒に置き換える (/P0)",
     [](std::string_view, Settings& s) { return Set(s.paletteZeroBlack, true); }, nullptr},
    {0, "--source-bits", Takes::Value, "8|16", kBits,
     "ソース出力時、データビット数 (/B0:8bit,/B1:16bit、初期値 16)",
     [](std::string_view v, Settings& s) {
       const std::optional<bool> wide = ReadBits(v);
       if (!wide) return kBadValue;
       s.sourceBits = *wide ? 16 : 8;
       return kApplied;
     },
     nullptr},
    {0, "--depth", Takes::Value, "4|8", "", "",
     [](std::string_view v, Settings& s) {
       if (v != "4" && v != "8") return kBadValue;
       s.depth = v == "8" ? 8 : 4;
       return kApplied;
     },
     nullptr, MessageId::HelpDepth, MessageId::ExpectsDepth},
    {0, "--max-banks", Takes::Value, "N", "", "",
     [](std::string_view v, Settings& s) {
       const int32_t result = SetNumber(v, 16, s.maxBanks);
       return result == kApplied && s.maxBanks == 0 ? kBadValue : result;
     },
     nullptr, MessageId::HelpMaxBanks, MessageId::ExpectsMaxBanks},
    {0, "--transparent", Takes::Value, "RRGGBB", "", "",
     [](std::string_view v, Settings& s) { return SetColour(v, s); }, nullptr,
     MessageId::HelpTransparent, MessageId::ExpectsColour},
    {0, "--palette-in", Takes::Value, "FILE", kFile, "",
     [](std::string_view v, Settings& s) {
       s.paletteAddPath.clear();
       s.paletteWriteBack = false;
       return SetFile(v, s.paletteInPath);
     },
     nullptr, MessageId::HelpPaletteIn},
    {0, "--palette-add", Takes::Value, "FILE", kFile, "",
     [](std::string_view v, Settings& s) {
       s.paletteInPath.clear();
       s.paletteWriteBack = true;
       return SetFile(v, s.paletteAddPath);
     },
     nullptr, MessageId::HelpPaletteAdd},
    {0, "--compress", Takes::Value, "FORMAT", "", "",
     [](std::string_view v, Settings& s) { return SetCompression(v, s.compressAll); }, nullptr,
     MessageId::HelpCompress, MessageId::ExpectsCompression},
    {0, "--compress-cells", Takes::Value, "FORMAT", "", "",
     [](std::string_view v, Settings& s) { return SetCompression(v, s.compressCells); }, nullptr,
     MessageId::HelpCompressCells, MessageId::ExpectsCompression},
    {0, "--compress-layout", Takes::Value, "FORMAT", "", "",
     [](std::string_view v, Settings& s) { return SetCompression(v, s.compressLayout); }, nullptr,
     MessageId::HelpCompressLayout, MessageId::ExpectsCompression},
    {0, "--compress-palette", Takes::Value, "FORMAT", "", "",
     [](std::string_view v, Settings& s) { return SetCompression(v, s.compressPalette); }, nullptr,
     MessageId::HelpCompressPalette, MessageId::ExpectsCompression},
    {0, "--compressed-input", Takes::Nothing, "", "", "",
     [](std::string_view, Settings& s) { return Set(s.compressedInput, true); }, nullptr,
     MessageId::HelpCompressedInput},
    {'q', "--quiet", Takes::Nothing, "", "", "ログ出力の抑制 (/N)",
     [](std::string_view, Settings& s) { return Set(s.logEnabled, false); }, nullptr},
    {'i', "--confirm", Takes::Nothing, "", "", "上書き確認を行う (/O)",
     [](std::string_view, Settings& s) { return Set(s.confirmOverwrite, true); }, nullptr},
    {'h', "--help", Takes::Nothing, "", "", "この説明を表示して終了",
     [](std::string_view, Settings&) { return kParseHelp; }, nullptr},
    {0, "--version", Takes::Nothing, "", "", "バージョンを表示して終了",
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
                       row.path != nullptr ? kFile : "", row.help, nullptr, &row});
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
  if (option.helpMessage) return MessageText(language, *option.helpMessage);
  if (option.output == nullptr) return std::string(option.help);
  const OutputRow& row = *option.output;
  // An output of the POSIX grammar only has no slash command to name.
  std::string help = std::string(row.help) + " (" + std::string(row.slash);
  if (row.path != nullptr)
    help +=
        (row.slash.empty() ? "" : "、") + std::string("省略時は 入力名") + std::string(row.suffix);
  return help + ")";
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

// The messages. Outside text is joined, never used as a format.
std::string UnknownOption(std::string_view spelled) {
  return "不明なオプションが指定されました [" + std::string(spelled) + "]\n";
}

std::string ExpectsOf(const PosixOption& option, Language language) {
  if (option.expectsMessage) return MessageText(language, *option.expectsMessage);
  return std::string(option.expects);
}

std::string BadValue(const PosixOption& option, std::string_view value, Language language) {
  return std::string(option.name) + " のパラメーターが不正です [" + std::string(option.name) + "=" +
         std::string(value) + "] (" + ExpectsOf(option, language) + ")\n";
}

std::string MissingValue(const PosixOption& option, Language language) {
  return std::string(option.name) + " のパラメーターがありません (" + ExpectsOf(option, language) +
         ")\n";
}

std::string UnexpectedValue(const PosixOption& option, std::string_view value) {
  return std::string(option.name) + " はパラメーターを取りません [" + std::string(option.name) +
         "=" + std::string(value) + "]\n";
}

std::string SecondInput(std::string_view first, std::string_view second) {
  return "入力ファイルは1つだけ指定できます [" + std::string(first) + "] [" + std::string(second) +
         "]\n";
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
    message = UnknownOption(name);
    return -1;
  }
  std::optional<std::string_view> value;
  if (equals != std::string_view::npos) value = arg.substr(equals + 1);
  if (option->takes == Takes::Nothing && value) {
    message = UnexpectedValue(*option, *value);
    return -1;
  }
  if (option->takes == Takes::Value && !value) {
    if (i + 1 >= args.size()) {
      message = MissingValue(*option, settings.language);
      return -1;
    }
    value = args[++i];
  }
  const std::string_view given = value.value_or(std::string_view{});
  const int32_t result = ApplyOption(*option, given, settings);
  if (result == kBadValue) message = BadValue(*option, given, settings.language);
  return result;
}

// A bundle of one-letter switches such as -qi.
int32_t ReadShortOptions(std::string_view arg, const std::vector<PosixOption>& options,
                         Settings& settings, std::string& message) {
  for (const char letter : arg.substr(1)) {
    const PosixOption* option = FindShort(options, letter);
    if (option == nullptr) {
      message = UnknownOption(std::string("-") + letter);
      return -1;
    }
    const int32_t result = ApplyOption(*option, {}, settings);
    if (result != kApplied) return result;
  }
  return kApplied;
}

// "  -q, --quiet" or "      --cells=FILE", padded to the column of the help.
std::string UsageLine(const PosixOption& option, Language language) {
  std::string spelled =
      option.shortName != 0 ? std::string("  -") + option.shortName + ", " : std::string("      ");
  spelled += option.name;
  if (option.takes == Takes::Value) spelled += "=" + std::string(option.valueName);
  if (option.takes == Takes::OptionalValue) spelled += "[=" + std::string(option.valueName) + "]";
  constexpr size_t kHelpColumn = 32;
  spelled.append(spelled.size() < kHelpColumn ? kHelpColumn - spelled.size() : 1, ' ');
  return spelled + HelpOf(option, language) + "\n";
}

}  // namespace

int32_t ReadPosixCommandLine(const std::vector<std::string>& args, Settings& settings,
                             std::string& message) {
  const std::vector<PosixOption> options = AllOptions();
  settings.anyPicture = true;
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
        message = SecondInput(settings.inputPath, arg);
        return -1;
      }
      settings.inputPath = arg;
      haveInput = true;
      continue;
    }
    const int32_t result = arg[1] == '-' ? ReadLongOption(args, i, options, settings, message)
                                         : ReadShortOptions(arg, options, settings, message);
    if (result != kApplied) return result;
  }
  return 1;
}

void PrintPosixUsage(Console& console) {
  PrintMessage(console, "\n");
  PrintMessage(console, " usage : quarvel [オプション] 入力ファイル\n");
  PrintMessage(console, "         quarvel /command[parameter] /command[parameter]…\n");
  PrintMessage(console, "\n");
  for (const PosixOption& option : AllOptions())
    PrintMessage(console, UsageLine(option, console.language));
  PrintMessage(console, "\n");
  PrintMessage(console,
               "  値をとるオプションは --opt=値 と --opt 値 のどちらでも指定可"
               "([=FILE] は --opt=FILE のみ)\n");
  PrintMessage(console, "  -- 以降の引数はすべて入力ファイル名として扱う\n");
  PrintMessage(console,
               "  最初の引数が / で始まるときは /コマンド形式で読む(引数なしで一覧を表示)\n");
  PrintMessage(console, "  / で始まる入力ファイル名(絶対パス)は -- かほかのオプションの後に書く\n");
  PrintMessage(console, "\n");
  PrintMessage(console, "  初期値 : ");
  PrintMessage(
      console,
      "cell:8*8\u3000header:enable\u3000layout:16bit\u3000palette:disable\u3000src:16bit\n");
}
