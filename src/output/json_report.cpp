/*
 * Turns a filled run record into indented JSON text, built from the inside out as strings. Small
 * writers render numbers, flags and quoted text, one function per section of the report joins
 * those into objects and arrays, and the last function puts the sections into one top object.
 * Nothing is re-indented afterwards, so a nested value must be rendered for the level it will
 * stand at; that is why a level is passed down through the section writers. Strings that come from
 * the record go through one quoting function, which relies on the UTF-8 check at the top. No state
 * is kept between calls.
 */
#include "output/json_report.h"

#include <cmath>
#include <utility>

#include "output/format_text.h"
#include "output/palette_output.h"

namespace {

// The length of the valid UTF-8 sequence at `text[i]`, or 0 when the byte
// there begins none (the ranges of RFC 3629: no overlong form, no
// surrogate, nothing past U+10FFFF).
size_t ValidSequenceAt(std::string_view text, size_t i) {
  // Reading past the end gives 0, which lies in no range tested for a second or later byte, so a
  // sequence cut off by the end of the text fails the same tests as a malformed one.
  const auto byte = [&](size_t at) {
    return at < text.size() ? static_cast<unsigned char>(text[at]) : 0u;
  };
  const unsigned lead = byte(i);
  const auto within = [](unsigned b, unsigned low, unsigned high) { return b >= low && b <= high; };
  size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // the second byte's range
  if (lead < 0x80) return 1;
  if (within(lead, 0xC2, 0xDF)) length = 2;
  if (within(lead, 0xE0, 0xEF)) length = 3;
  if (within(lead, 0xF0, 0xF4)) length = 4;
  // Four lead bytes narrow the second byte's range. E0 80 80 fails because 80 is below A0
  // (overlong), ED A0 80 would be the surrogate U+D800, and F4 90 80 80 would be U+110000.
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  // A stray continuation byte, C0, C1 or F5 and above leaves the length at 0. The second byte is
  // tested here with its own range, so a two-byte sequence is finished and the loop below starts
  // at the third.
  if (length == 0 || !within(byte(i + 1), low, high)) return 0;
  for (size_t k = 2; k < length; ++k)
    if (!within(byte(i + k), 0x80, 0xBF)) return 0;
  return length;
}

// The level must not be negative: the cast would turn it into a huge length.
std::string Indent(int32_t level) { return std::string(static_cast<size_t>(level) * 2, ' '); }

// One member of an object: its key and its value, already written at the
// object's level.
using Members = std::vector<std::pair<const char*, std::string>>;

// The opening brace is not indented, because it follows a key or an indent the caller has written.
// `level` is the level of the line the object starts on, and it places the closing brace.
std::string Object(const Members& members, int32_t level) {
  if (members.empty()) return "{}";
  std::string text = "{\n";
  for (size_t i = 0; i < members.size(); ++i) {
    text += Indent(level + 1) + QuoteJsonString(members[i].first) + ": " + members[i].second;
    text += i + 1 < members.size() ? ",\n" : "\n";
  }
  return text + Indent(level) + "}";
}

// An array of objects, each on its own lines; of numbers or strings, on one.
std::string Array(const std::vector<std::string>& items, int32_t level, bool oneLine) {
  // With one item a line, each item must have been rendered at level + 1. On one line the level
  // has no effect on the text.
  if (items.empty()) return "[]";
  std::string text = oneLine ? "[" : "[\n";
  for (size_t i = 0; i < items.size(); ++i) {
    if (!oneLine) text += Indent(level + 1);
    text += items[i];
    if (i + 1 < items.size()) text += oneLine ? ", " : ",\n";
  }
  return text + (oneLine ? "]" : "\n" + Indent(level) + "]");
}

// The cast makes the argument match %lld on platforms where int64_t is a plain long.
std::string Number(int64_t value) { return FormatText("%lld", static_cast<long long>(value)); }

std::string Boolean(bool value) { return value ? "true" : "false"; }

const char* FlipName(FlipMode mode) {
  switch (mode) {
    case FlipMode::Vertical:
      return "v";
    case FlipMode::Horizontal:
      return "h";
    case FlipMode::Both:
      return "both";
    case FlipMode::None:
      break;
  }
  // A value outside the enumeration also ends here, so the result is never null.
  return "none";
}

std::string Inputs(const RunReport& report, int32_t level) {
  std::vector<std::string> items;
  for (const ReportInput& input : report.inputs)
    items.push_back(Object(
        {{"role", QuoteJsonString(input.role)}, {"path", QuoteJsonString(input.path)}}, level + 1));
  return Array(items, level, false);
}

std::string Outputs(const RunReport& report, int32_t level) {
  std::vector<std::string> items;
  for (const ReportOutput& output : report.outputs)
    items.push_back(Object({{"role", QuoteJsonString(output.role)},
                            {"path", QuoteJsonString(output.path)},
                            {"size", Number(output.size)}},
                           level + 1));
  return Array(items, level, false);
}

std::string SettingsObject(const ReportSettings& s, int32_t level) {
  return Object({{"cell_width", Number(s.cellWidth)},
                 {"cell_height", Number(s.cellHeight)},
                 {"flips", QuoteJsonString(FlipName(s.flips))},
                 {"entry_bits", Number(s.entryBits)},
                 {"header", Boolean(s.header)},
                 {"offset", Number(s.offset)},
                 {"bank", Number(s.bank)},
                 {"depth", Number(s.depth)},
                 {"max_banks", Number(s.maxBanks)}},
                level);
}

std::string Banks(const RunReport& report, int32_t level) {
  std::vector<std::string> items;
  for (const ReportBank& bank : report.banks) {
    std::vector<std::string> values;
    std::vector<std::string> rgb;
    for (const uint16_t colour : bank.colours) {
      values.push_back(Number(colour));
      const PaletteEntry wide = FromColor15(colour);
      // The quotes are part of the format, and hex digits need no escaping, so these items go into
      // the array as they are. They stand in the same order as the 15-bit values.
      rgb.push_back(FormatText("\"#%02x%02x%02x\"", wide.red, wide.green, wide.blue));
    }
    items.push_back(Object({{"bank", Number(bank.bank)},
                            {"colours", Array(values, level + 2, true)},
                            {"rgb", Array(rgb, level + 2, true)}},
                           level + 1));
  }
  return Array(items, level, false);
}

// The text as printed, without the line breaks that end it.
std::string Warnings(const RunReport& report, int32_t level) {
  const auto catalogue = MessageCatalogue();
  std::vector<std::string> items;
  for (const ReportWarning& warning : report.warnings) {
    std::string_view text = warning.text;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    // The id's numeric value is the row index, so the catalogue's rows must stand in the order of
    // MessageId.
    const char* name = catalogue[static_cast<size_t>(warning.id)].name;
    items.push_back(
        Object({{"id", QuoteJsonString(name)}, {"text", QuoteJsonString(text)}}, level + 1));
  }
  return Array(items, level, false);
}

// Four decimals, so that a report diffs well; JSON has no infinity, so a
// value that is not finite is null.
std::string Decimal(double value) {
  // A value of 31.25 is written as 31.2500, and 0.00004 as 0.0000.
  return std::isfinite(value) ? FormatText("%.4f", value) : std::string("null");
}

// null without --quantize; PSNR and the worst cell null when no colour changed.
std::string Reduction(const RunReport& report, int32_t level) {
  if (!report.reduction) return "null";
  const ReductionReport& r = *report.reduction;
  // Stays null too when colours were reduced but the worst cell's x is negative.
  std::string worst = "null";
  if (r.reduced && r.worstCellX >= 0)
    worst = Object({{"x", Number(r.worstCellX)},
                    {"y", Number(r.worstCellY)},
                    {"error", Decimal(r.worstCellError)}},
                   level + 1);
  // Without a change the mean error is written as 0.0000, not null, unlike the other two measures.
  return Object({{"reduced", Boolean(r.reduced)},
                 {"psnr", r.reduced ? Decimal(r.psnr) : std::string("null")},
                 {"mean_error", Decimal(r.reduced ? r.meanSquaredError : 0.0)},
                 {"worst_cell", worst}},
                level);
}

std::string SpriteObjectJson(const SpriteObject& o, int32_t level) {
  return Object({{"x", Number(o.x)},
                 {"y", Number(o.y)},
                 {"shape", Number(o.shape)},
                 {"size", Number(o.size)},
                 {"tile", Number(o.tile)},
                 {"bank", Number(o.bank)},
                 {"hflip", Boolean(o.hflip)},
                 {"vflip", Boolean(o.vflip)}},
                level);
}

// Every frame with its objects in full, and the list it shares with the
// frames drawn alike.
std::string Frames(const SpriteTable& table, int32_t level) {
  std::vector<std::string> frames;
  for (const int32_t list : table.frameList) {
    std::vector<std::string> objects;
    // A list index out of range still yields a frame, with that number and an empty array, so the
    // frames after it keep their places.
    const bool known = list >= 0 && static_cast<size_t>(list) < table.lists.size();
    if (known)
      for (const SpriteObject& object : table.lists[static_cast<size_t>(list)])
        objects.push_back(SpriteObjectJson(object, level + 3));
    frames.push_back(
        Object({{"list", Number(list)}, {"objects", Array(objects, level + 2, false)}}, level + 1));
  }
  return Array(frames, level, false);
}

std::string Sprites(const RunReport& report, int32_t level) {
  if (!report.sprites) return "null";
  const ReportSprites& s = *report.sprites;
  // "lists" is only the count of distinct lists; their objects appear under the frames, repeated
  // for each frame that shares a list.
  return Object({{"frame_width", Number(s.frameWidth)},
                 {"frame_height", Number(s.frameHeight)},
                 {"pivot_x", Number(s.pivotX)},
                 {"pivot_y", Number(s.pivotY)},
                 {"lists", Number(static_cast<int64_t>(s.table.lists.size()))},
                 {"frames", Frames(s.table, level + 1)}},
                level);
}

}  // namespace

std::string QuoteJsonString(std::string_view text) {
  std::string quoted = "\"";
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t length = ValidSequenceAt(text, i);
    if (length == 0) {
      quoted += "\\ufffd";
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20) {
      static constexpr const char* kNamed[] = {"\\b", "\\t", "\\n", nullptr, "\\f", "\\r"};
      const bool named = c >= 0x08 && c <= 0x0D && kNamed[c - 0x08] != nullptr;
      quoted += named ? std::string(kNamed[c - 0x08]) : FormatText("\\u%04x", c);
    } else {
      quoted.append(text.substr(i, length));
    }
    i += length;
  }
  return quoted + "\"";
}

std::string FormatJsonReport(const RunReport& report) {
  constexpr int32_t kTop = 0;
  constexpr int32_t kMember = kTop + 1;
  const std::string bound =
      report.packingLowerBound ? Number(*report.packingLowerBound) : std::string("null");
  // Members are written in the order listed, so this list fixes the order of the keys.
  return Object({{"version", Number(report.version)},
                 {"program", QuoteJsonString("quarvel")},
                 {"program_version", QuoteJsonString(report.programVersion)},
                 {"inputs", Inputs(report, kMember)},
                 {"outputs", Outputs(report, kMember)},
                 {"settings", SettingsObject(report.settings, kMember)},
                 {"cells",
                  Object({{"new", Number(report.cellsNew)}, {"total", Number(report.cellsTotal)}},
                         kMember)},
                 {"layout", Object({{"width", Number(report.layoutWidth)},
                                    {"height", Number(report.layoutHeight)},
                                    {"entries", Number(report.layoutEntries)}},
                                   kMember)},
                 {"banks", Banks(report, kMember)},
                 {"packing_lower_bound", bound},
                 {"warnings", Warnings(report, kMember)},
                 {"reduction", Reduction(report, kMember)},
                 {"sprites", Sprites(report, kMember)}},
                kTop) +
         "\n";
}
