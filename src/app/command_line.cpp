#include "app/command_line.h"

#include <array>
#include <optional>
#include <string>

#include "app/output_table.h"
#include "core/diagnostics.h"
#include "core/messages.h"
#include "output/platform.h"

namespace {

bool AtEnd(const CommandCursor& cursor) { return cursor.pos >= cursor.text.size(); }

char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Between "/" and the command letter: controls, spaces and every byte of a
// multi-byte character are passed over.
bool IsPassedOverBeforeLetter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte >= 0x80;
}

// The sub-letter right after the command letter, upper-cased, consumed; 0 at
// the end of the text. Nothing is passed over before it.
char TakeSubLetter(CommandCursor& cursor) {
  if (AtEnd(cursor)) return 0;
  return ToUpperAscii(cursor.text[cursor.pos++]);
}

// The optional digit of /V, /N, /O and the required one of /LW, /LH, /B:
// consumed only when it is one of `digits`. -1 when it is not.
int TakeDigitOf(CommandCursor& cursor, std::string_view digits) {
  if (AtEnd(cursor)) return -1;
  const char c = cursor.text[cursor.pos];
  if (digits.find(c) == std::string_view::npos) return -1;
  ++cursor.pos;
  return c - '0';
}

// The character at the position, for the /B message: a whole UTF-8 sequence
// when one starts here, so the message stays printable; empty at the end.
std::string CharacterAt(const CommandCursor& cursor) {
  if (AtEnd(cursor)) return {};
  size_t end = cursor.pos + 1;
  if (static_cast<unsigned char>(cursor.text[cursor.pos]) >= 0xC0) {
    while (end < cursor.text.size() &&
           (static_cast<unsigned char>(cursor.text[end]) & 0xC0) == 0x80)
      ++end;
  }
  return std::string(cursor.text.substr(cursor.pos, end - cursor.pos));
}

// What a command found wrong with itself; none when it was well formed.
using CommandFault = std::optional<Diagnostic>;

// The slash grammar speaks Japanese only: its console is part of its contract.
CommandFault Malformed(std::string_view command, std::string_view quoted) {
  const std::string name(command);
  return Diagnostic{Severity::Error, MessageId::SlashBadParameter,
                    FormatMessageText(Language::Japanese, MessageId::SlashBadParameter,
                                      name.c_str(), name.c_str(), std::string(quoted).c_str())};
}

CommandFault UnknownCommand(char letter) {
  return Diagnostic{Severity::Error, MessageId::SlashUnknownCommand,
                    FormatMessageText(Language::Japanese, MessageId::SlashUnknownCommand,
                                      std::string(1, letter).c_str())};
}

// A line such as "quarvel /srv/gfx/a.bmp --layout" is read as slash commands;
// when its first argument is an existing file, say how to write it instead.
void HintAtFileFirst(const std::vector<std::string>& args, Console& console, bool logEnabled) {
  for (const std::string& arg : args) {
    if (arg.empty()) continue;
    PlatformFile file;
    if (!OpenExistingForRead(arg, file)) return;
    CloseFile(file);
    // Meant for the POSIX grammar, the hint speaks the user's language.
    LogMessage(console, logEnabled,
               FormatMessageText(PlatformUserLanguage(), MessageId::SlashFileFirstHint, arg.c_str(),
                                 arg.c_str()));
    return;
  }
}

// Reads numbers separated by "-" into `fields`, each stored as soon as it is
// read. False on a missing "-" or a number above INT32_MAX.
template <size_t N>
bool ReadDashedNumbers(CommandCursor& cursor, const std::array<int32_t*, N>& fields) {
  for (size_t i = 0; i < N; ++i) {
    if (i > 0 && !SkipPastChar(cursor, '-')) return false;
    const int64_t value = ReadNumber(cursor);
    if (value > INT32_MAX) return false;
    *fields[i] = static_cast<int32_t>(value);
  }
  return true;
}

// Each command below reads its parameters from the cursor and returns its
// fault: none when well formed.

// A command that switches an output on, as the output table spells it: the
// sub-letter is consumed and a name may follow. False, with nothing read, for
// any other command.
bool RunOutputCommand(char letter, CommandCursor& cursor, Settings& settings) {
  if (AtEnd(cursor)) return false;
  const OutputRow* row = FindSlashOutput(letter, cursor.text[cursor.pos]);
  if (row == nullptr) return false;
  ++cursor.pos;
  settings.*row->flag = true;
  if (row->path != nullptr) ReadFileNameParam(cursor, settings.*row->path);
  return true;
}

CommandFault CommandC(CommandCursor& cursor, Settings& settings) {
  const std::string quoted = CopyCommandRest(cursor);
  switch (TakeSubLetter(cursor)) {
    case 'N':
      settings.cellMode = CellMode::New;
      ReadFileNameParam(cursor, settings.cellPath);
      return {};
    case 'R':
      settings.cellMode = CellMode::Reference;
      ReadFileNameParam(cursor, settings.cellPath);
      return {};
    case 'A':
      settings.cellMode = CellMode::Append;
      ReadFileNameParam(cursor, settings.cellPath);
      return {};
    case 'Z':
      settings.noMerge = true;
      return {};
    case 'P':
      settings.bankedCells = true;
      return {};
    case '0':
      settings.blankFirstCell = true;
      return {};
    default:
      return Malformed("/C", quoted);
  }
}

CommandFault CommandL(CommandCursor& cursor, Settings& settings) {
  const std::string quoted = CopyCommandRest(cursor);
  switch (TakeSubLetter(cursor)) {
    case 'O': {
      const int64_t value = ReadNumber(cursor);
      if (value > INT32_MAX) return Malformed("/L", quoted);
      settings.layoutOffset = static_cast<int32_t>(value);
      return {};
    }
    case 'P': {
      const int64_t value = ReadNumber(cursor);
      if (value > 15) return Malformed("/L", quoted);
      settings.entryBank = static_cast<int32_t>(value);
      return {};
    }
    case 'W': {
      const int digit = TakeDigitOf(cursor, "01");
      if (digit < 0) return Malformed("/L", quoted);
      settings.layoutWide = digit == 1;
      return {};
    }
    case 'H': {
      const int digit = TakeDigitOf(cursor, "01");
      if (digit < 0) return Malformed("/L", quoted);
      settings.layoutHeader = digit == 1;
      return {};
    }
    default:
      return Malformed("/L", quoted);
  }
}

CommandFault CommandP(CommandCursor& cursor, Settings& settings) {
  const std::string quoted = CopyCommandRest(cursor);
  switch (TakeSubLetter(cursor)) {
    case '0':
      settings.paletteZeroBlack = true;
      return {};
    default:
      return Malformed("/P", quoted);
  }
}

CommandFault CommandD(CommandCursor& cursor, Settings& settings) {
  // An unknown /D quotes the whole rest of the text, later commands included.
  const std::string wholeRest(cursor.text.substr(cursor.pos));
  const char sub = TakeSubLetter(cursor);
  if (sub != 'C' && sub != 'G') return Malformed("/D", wholeRest);
  const std::string_view name = sub == 'C' ? "/DC" : "/DG";
  const std::string quoted = CopyCommandRest(cursor);
  int32_t& width = sub == 'C' ? settings.cellWidth : settings.groupWidth;
  int32_t& height = sub == 'C' ? settings.cellHeight : settings.groupHeight;
  if (!ReadDashedNumbers<2>(cursor, {&width, &height}) || width == 0 || height == 0)
    return Malformed(name, quoted);
  return {};
}

CommandFault CommandZ(CommandCursor& cursor, Settings& settings) {
  const std::string quoted = CopyCommandRest(cursor);
  if (!ReadDashedNumbers<4>(cursor, {&settings.regionX, &settings.regionY, &settings.regionWidth,
                                     &settings.regionHeight}) ||
      settings.regionWidth == 0 || settings.regionHeight == 0)
    return Malformed("/Z", quoted);
  return {};
}

CommandFault CommandV(CommandCursor& cursor, Settings& settings) {
  const int digit = TakeDigitOf(cursor, "0123");
  settings.flipMode = digit < 0 ? FlipMode::Both : static_cast<FlipMode>(digit);
  return {};
}

CommandFault CommandN(CommandCursor& cursor, Settings& settings) {
  settings.logEnabled = TakeDigitOf(cursor, "01") == 1;
  return {};
}

CommandFault CommandO(CommandCursor& cursor, Settings& settings) {
  settings.confirmOverwrite = TakeDigitOf(cursor, "01") != 0;
  return {};
}

CommandFault CommandB(CommandCursor& cursor, Settings& settings) {
  // At the end of the text there is no character to quote: "[/B]".
  const std::string quoted = CharacterAt(cursor);
  const int digit = TakeDigitOf(cursor, "01");
  if (digit < 0) return Malformed("/B", quoted);
  settings.sourceBits = digit == 1 ? 16 : 8;
  return {};
}

CommandFault RunCommand(char letter, CommandCursor& cursor, Settings& settings) {
  if (RunOutputCommand(letter, cursor, settings)) return {};
  switch (ToUpperAscii(letter)) {
    case 'F':
      ReadFileNameParam(cursor, settings.inputPath);
      return {};
    case 'C':
      return CommandC(cursor, settings);
    case 'L':
      return CommandL(cursor, settings);
    case 'P':
      return CommandP(cursor, settings);
    case 'D':
      return CommandD(cursor, settings);
    case 'Z':
      return CommandZ(cursor, settings);
    case 'V':
      return CommandV(cursor, settings);
    case 'N':
      return CommandN(cursor, settings);
    case 'O':
      return CommandO(cursor, settings);
    case 'B':
      return CommandB(cursor, settings);
    default:
      return UnknownCommand(letter);
  }
}

}  // namespace

int64_t ReadNumber(CommandCursor& cursor) {
  int64_t value = 0;
  while (!AtEnd(cursor) && cursor.text[cursor.pos] >= '0' && cursor.text[cursor.pos] <= '9') {
    value = value * 10 + (cursor.text[cursor.pos] - '0');
    if (value > INT32_MAX) value = kNumberTooLarge;  // stays put however many digits follow
    ++cursor.pos;
  }
  return value;
}

bool SkipPastChar(CommandCursor& cursor, char c) {
  const size_t found = cursor.text.find(c, cursor.pos);
  if (found == std::string_view::npos) {
    cursor.pos = cursor.text.size();
    return false;
  }
  cursor.pos = found + 1;
  return true;
}

void ReadFileNameParam(CommandCursor& cursor, std::string& field) {
  while (!AtEnd(cursor)) {
    const auto byte = static_cast<unsigned char>(cursor.text[cursor.pos]);
    if (byte < 0x01 || byte > 0x20) break;
    ++cursor.pos;
  }
  const std::string name = CopyCommandRest(cursor);
  cursor.pos += name.size();
  if (!name.empty()) field = name;
}

std::string CopyCommandRest(const CommandCursor& cursor) {
  if (AtEnd(cursor)) return {};
  const std::string_view rest = cursor.text.substr(cursor.pos);
  return std::string(rest.substr(0, rest.find('/')));
}

SlashLine ParseCommandLine(const std::vector<std::string>& args, Settings& settings,
                           Console& console) {
  std::string text;
  for (const std::string& arg : args) text += arg;
  if (text.empty()) return SlashLine::Empty;

  CommandCursor cursor{text, 0};
  while (!AtEnd(cursor)) {
    // Anything outside a command is ignored.
    if (cursor.text[cursor.pos++] != '/') continue;
    while (!AtEnd(cursor) && IsPassedOverBeforeLetter(cursor.text[cursor.pos])) ++cursor.pos;
    if (AtEnd(cursor)) return SlashLine::WellFormed;  // a trailing "/"
    const char letter = cursor.text[cursor.pos++];
    const CommandFault fault = RunCommand(letter, cursor, settings);
    if (fault) {
      LogMessage(console, settings.logEnabled, fault->text);
      if (fault->id == MessageId::SlashUnknownCommand)
        HintAtFileFirst(args, console, settings.logEnabled);
      return SlashLine::Malformed;
    }
  }
  return SlashLine::WellFormed;
}

void PrintUsage(Console& console) {
  static constexpr MessageId kUsage[] = {
      MessageId::SlashUsageLine, MessageId::SlashUsageF,  MessageId::SlashUsageCN,
      MessageId::SlashUsageCR,   MessageId::SlashUsageCA, MessageId::SlashUsageLB,
      MessageId::SlashUsagePB,   MessageId::SlashUsageC0, MessageId::SlashUsageCZ,
      MessageId::SlashUsageCG,   MessageId::SlashUsageCP, MessageId::SlashUsageLH,
      MessageId::SlashUsageLW,   MessageId::SlashUsageLO, MessageId::SlashUsageLP,
      MessageId::SlashUsageP0,   MessageId::SlashUsageDC, MessageId::SlashUsageDG,
      MessageId::SlashUsageZ,    MessageId::SlashUsageV,  MessageId::SlashUsageN,
      MessageId::SlashUsageO,    MessageId::SlashUsageB,  MessageId::SlashUsageCS,
      MessageId::SlashUsageLS,   MessageId::SlashUsagePS,
  };
  PrintMessage(console, "\n");
  for (const MessageId line : kUsage) PrintMessage(console, MessageText(Language::Japanese, line));
  PrintMessage(console, "\n");
  PrintMessage(console, MessageText(Language::Japanese, MessageId::UsageDefaultsLabel));
  PrintMessage(console, MessageText(Language::Japanese, MessageId::UsageDefaults));
}
