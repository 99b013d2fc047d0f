#include "output/build_files.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "output/format_text.h"

namespace {

// A number a program reads beside an array: the part of its name after the
// array's, and its value.
struct ArrayNumber {
  const char* part;  // "width", "count", ...
  int32_t value;
};

// One present array of a run: its part of the names, its bytes, and the
// numbers beside its size.
struct NamedArray {
  const char* part;  // "cells", "layout", "palette", "blocks", "block_map"
  const std::vector<uint8_t>* bytes;
  std::vector<ArrayNumber> numbers;
};

constexpr size_t kElementsPerLine = 8;

// Sizes go through %llu: MinGW's printf checking does not know %zu.
unsigned long long Wide(size_t value) { return value; }

bool IsKeyword(const std::string& word) {
  // C11 and C23 keywords, then the C++ ones C lacks: the header is read by both.
  static constexpr std::string_view kKeywords =
      " _Alignas _Alignof _Atomic _BitInt _Bool _Complex _Decimal128 _Decimal32 _Decimal64 "
      "_Generic _Imaginary _Noreturn _Static_assert _Thread_local alignas alignof auto bool "
      "break case char const constexpr continue default do double else enum extern false float "
      "for goto if inline int long nullptr register restrict return short signed sizeof static "
      "static_assert struct switch thread_local true typedef typeof typeof_unqual union "
      "unsigned void volatile while and and_eq asm bitand bitor catch char8_t char16_t char32_t "
      "class compl concept consteval constinit const_cast co_await co_return co_yield decltype "
      "delete dynamic_cast explicit export friend mutable namespace new noexcept not not_eq "
      "operator or or_eq private protected public reinterpret_cast requires static_cast "
      "template this throw try typeid typename using virtual wchar_t xor xor_eq ";
  return kKeywords.find(" " + word + " ") != std::string_view::npos;
}

std::string UpperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The opening comment of every text. A "*/" or "??" in the provenance is
// broken up: the first would end the comment, the second could form a
// trigraph line splice under -std=c11. Control characters become spaces.
std::string FormatOpeningComment(const std::string& provenance) {
  std::string text = "/* Made by quarvel; do not edit.";
  if (!provenance.empty()) text += "\n * from: ";
  char previous = 0;
  for (const char c : provenance) {
    if (c == '\n') {
      text += "\n *       ";
      previous = 0;
      continue;
    }
    if ((c == '/' && previous == '*') || (c == '?' && previous == '?')) text += ' ';
    text += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
    previous = c;
  }
  text += provenance.empty() ? " */\n" : "\n */\n";
  return text;
}

std::vector<NamedArray> ListArrays(const BuildArrays& arrays) {
  std::vector<NamedArray> list;
  if (arrays.cells) list.push_back({"cells", &*arrays.cells, {}});
  if (arrays.layout)
    list.push_back({"layout",
                    &*arrays.layout,
                    {{"width", arrays.layoutWidth}, {"height", arrays.layoutHeight}}});
  if (arrays.palette) list.push_back({"palette", &*arrays.palette, {}});
  if (arrays.blocks)
    list.push_back({"blocks",
                    &*arrays.blocks,
                    {{"count", arrays.blockCount},
                     {"width", arrays.blockWidth},
                     {"height", arrays.blockHeight}}});
  if (arrays.blockMap)
    list.push_back({"block_map",
                    &*arrays.blockMap,
                    {{"width", arrays.blockMapWidth}, {"height", arrays.blockMapHeight}}});
  return list;
}

// The elements as hexadecimal numbers: 16-bit ones from little-endian pairs,
// a missing last high byte as 0. At least one element, for an empty array.
std::vector<std::string> FormatElements(const std::vector<uint8_t>& bytes, int32_t elementBits) {
  std::vector<std::string> elements;
  const size_t step = elementBits == 8 ? 1 : 2;
  for (size_t p = 0; p < bytes.size(); p += step) {
    if (step == 1) {
      elements.push_back(FormatText("0x%02x", static_cast<unsigned>(bytes[p])));
    } else {
      const unsigned high = p + 1 < bytes.size() ? bytes[p + 1] : 0u;
      elements.push_back(FormatText("0x%04x", bytes[p] | (high << 8)));
    }
  }
  if (elements.empty()) elements.push_back(step == 1 ? "0x00" : "0x0000");
  return elements;
}

std::string ElementType(int32_t elementBits) { return elementBits == 8 ? "uint8_t" : "uint16_t"; }

// Said above an array whose element count does not show its byte count.
std::string FormatArrayNote(const std::vector<uint8_t>& bytes, int32_t elementBits,
                            const char* indent) {
  if (bytes.empty()) return std::string(indent) + "/* empty: one zero element, size 0 */\n";
  if (elementBits == 8 || bytes.size() % 2 == 0) return {};
  return std::string(indent) +
         FormatText("/* %llu bytes: the last element's high byte is a zero pad */\n",
                    Wide(bytes.size()));
}

// The alignment comes first: C++ allows alignas only ahead of the specifiers.
std::string Declarator(const BuildArrays& arrays, const NamedArray& array, bool external) {
  const size_t count = FormatElements(*array.bytes, arrays.elementBits).size();
  return UpperCase(arrays.symbol) + (external ? "_ALIGN extern const " : "_ALIGN const ") +
         ElementType(arrays.elementBits) + " " + arrays.symbol + "_" + array.part +
         FormatText("[%llu]", Wide(count));
}

// The numbers of one array that a program reads at run time: its size in
// bytes and its geometry (the layout's in cells, ...). The same names as data
// in the C and in the assembly, so either object links with the header.
std::vector<std::pair<std::string, size_t>> ArrayNumbers(const BuildArrays& arrays,
                                                         const NamedArray& array) {
  const std::string name = arrays.symbol + "_" + array.part;
  std::vector<std::pair<std::string, size_t>> numbers = {{name + "_size", array.bytes->size()}};
  for (const ArrayNumber& number : array.numbers)
    numbers.emplace_back(name + "_" + number.part, static_cast<size_t>(std::max(number.value, 0)));
  return numbers;
}

}  // namespace

std::string MakeCIdentifier(const std::string& baseName) {
  if (baseName.empty()) return "data";
  std::string name;
  if (baseName[0] >= '0' && baseName[0] <= '9') name += '_';
  for (const char c : baseName) {
    const bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (keep) {
      name += c;
    } else if (static_cast<unsigned char>(c) < 0x80) {
      name += '_';
    } else {
      // Each byte of a UTF-8 (or any other) character by its value, so that
      // names in other scripts stay apart. No leading "_" to begin a name: "_X"
      // would make the header guard a reserved identifier.
      name += FormatText(name.empty() ? "x%02x" : "_x%02x", static_cast<unsigned char>(c));
    }
  }
  if (IsKeyword(name)) name += '_';
  return name;
}

std::string FormatCSource(const BuildArrays& arrays, const std::string& headerFileName) {
  std::string text = FormatOpeningComment(arrays.provenance);
  text += "#include \"" + headerFileName + "\"\n";
  for (const NamedArray& array : ListArrays(arrays)) {
    text += "\n" + FormatArrayNote(*array.bytes, arrays.elementBits, "");
    text += Declarator(arrays, array, false) + " = {";
    const std::vector<std::string> elements = FormatElements(*array.bytes, arrays.elementBits);
    for (size_t i = 0; i < elements.size(); ++i) {
      text += i % kElementsPerLine == 0 ? "\n    " : " ";
      text += elements[i];
      if (i + 1 < elements.size()) text += ',';
    }
    text += "\n};\n";
    for (const auto& [name, value] : ArrayNumbers(arrays, array))
      text += "const uint32_t " + name + FormatText(" = %llu;\n", Wide(value));
  }
  if (arrays.sprites) text += FormatSpriteCDefinitions(*arrays.sprites, arrays.symbol);
  return text;
}

std::string FormatCHeader(const BuildArrays& arrays) {
  const std::string upper = UpperCase(arrays.symbol);
  const std::string align = "#define " + upper + "_ALIGN";
  std::string text = FormatOpeningComment(arrays.provenance);
  text += "#ifndef " + upper + "_H\n#define " + upper + "_H\n\n#include <stdint.h>\n\n";
  text += "#if defined(__cplusplus)\n" + align + " alignas(4)\n" +
          "#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L\n" + align +
          " _Alignas(4)\n#elif defined(__GNUC__)\n" + align +
          " __attribute__((aligned(4)))\n#else\n" + align + "\n#endif\n";
  const std::vector<NamedArray> list = ListArrays(arrays);
  if (!list.empty()) text += '\n';
  for (const NamedArray& array : list) {
    for (const auto& [name, value] : ArrayNumbers(arrays, array))
      text += "#define " + UpperCase(name) + FormatText(" %llu\n", Wide(value));
  }
  text += "\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n";
  for (const NamedArray& array : list) {
    text += Declarator(arrays, array, true) + ";\n";
    for (const auto& number : ArrayNumbers(arrays, array))
      text += "extern const uint32_t " + number.first + ";\n";
  }
  if (!list.empty()) text += '\n';
  text += "#ifdef __cplusplus\n}\n#endif\n\n";
  if (arrays.sprites) text += FormatSpriteCDeclarations(*arrays.sprites, arrays.symbol) + "\n";
  text += "#endif /* " + upper + "_H */\n";
  return text;
}

std::string FormatAsmSource(const BuildArrays& arrays) {
  const std::string directive = arrays.elementBits == 8 ? "\t.byte " : "\t.short ";
  std::string text = FormatOpeningComment(arrays.provenance);
  text += "\t.section .rodata\n";
  for (const NamedArray& array : ListArrays(arrays)) {
    const std::string name = arrays.symbol + "_" + array.part;
    text += "\n\t.balign 4\n\t.global " + name + "\n" + name + ":\n";
    text += FormatArrayNote(*array.bytes, arrays.elementBits, "\t");
    const std::vector<std::string> elements = FormatElements(*array.bytes, arrays.elementBits);
    for (size_t i = 0; i < elements.size(); ++i) {
      text += i % kElementsPerLine == 0 ? directive : ", ";
      text += elements[i];
      if (i + 1 == elements.size() || (i + 1) % kElementsPerLine == 0) text += '\n';
    }
    // Words in memory, not .equ symbols: a position-independent program
    // cannot reach an absolute symbol through a PC-relative load.
    text += "\t.balign 4\n";
    for (const auto& [number, value] : ArrayNumbers(arrays, array))
      text += "\t.global " + number + "\n" + number + FormatText(":\n\t.4byte %llu\n", Wide(value));
  }
  // ELF linkers take a missing note for a wish for an executable stack. The
  // quoted name and empty flags also assemble for COFF, as an empty section.
  if (arrays.sprites) text += "\n" + FormatSpriteAsm(*arrays.sprites, arrays.symbol);
  text += "\n\t/* no executable stack */\n\t.section \".note.GNU-stack\",\"\"\n";
  return text;
}

std::string EscapeForMake(const std::string& path, bool target) {
  // Blanks split names, "#" starts a comment, "[" "*" "?" glob; a "%" only in
  // a target makes a pattern rule (in a prerequisite "\%" would stay as is).
  const std::string_view escaped = target ? " #[*?%" : " #[*?";
  std::string text;
  size_t backslashes = 0;  // how many backslashes stand just before this byte
  for (const char c : path) {
    if (escaped.find(c) != std::string_view::npos) {
      text.append(backslashes, '\\');
      text += '\\';
    } else if (c == '$') {
      text += '$';
    }
    text += c;
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  return text;
}

bool MakeCanName(const std::string& path, bool driveLetter) {
  if (path.empty() || path.back() == '\\') return false;
  const bool drive = driveLetter && path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
  for (size_t i = drive ? 2 : 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    // Make splits a name at a tab whatever the escaping.
    if (c < 0x20 || c == 0x7F) return false;
    if (std::string_view(":;=|").find(static_cast<char>(c)) != std::string_view::npos) return false;
  }
  return true;
}

std::string FormatDepfile(const std::vector<std::string>& targets,
                          const std::vector<std::string>& prerequisites) {
  if (targets.empty()) return {};
  std::string text;
  for (size_t i = 0; i < targets.size(); ++i)
    text += (i == 0 ? "" : " ") + EscapeForMake(targets[i], true);
  text += ':';
  for (size_t i = 0; i < prerequisites.size(); ++i)
    text += (i == 0 ? " " : " \\\n  ") + EscapeForMake(prerequisites[i], false);
  text += '\n';
  for (const std::string& prerequisite : prerequisites)
    text += "\n" + EscapeForMake(prerequisite, true) + ":\n";
  return text;
}
