/*
 * Converts a sprite table between its in-memory form, a packed little-endian binary, and C or
 * assembler source. A table holds object lists and a frame list whose entries are indices into
 * those lists, so several frames can share one list. The binary points frames at lists by byte
 * offset, while the source forms lay the lists back to back and give a frame its first object and
 * count. The three writers of records take their attribute bits from AttributesOf, which keeps the
 * formats in agreement. AttributesOf masks values to their fields, so CheckSpriteTable has to run
 * before writing if out-of-range tiles or banks are to be noticed.
 */
#include "output/sprite_tables.h"

#include <algorithm>
#include <map>

#include "core/bytes.h"
#include "output/format_text.h"

namespace {

// A 16-bit object count followed by two zero bytes. With this and the record size both multiples
// of 4, lists packed one after another stay on the 4-byte boundary that UnpackList demands.
constexpr int32_t kListHeaderBytes = 4;
// X, Y and attribute 2 take two bytes each, then come the two high attribute bytes.
constexpr int32_t kRecordBytes = 8;

// The hardware's object sizes in pixels, by shape and size.
constexpr int32_t kShapeWidth[3][4] = {{8, 16, 32, 64}, {16, 32, 32, 64}, {8, 8, 16, 32}};
// Row 0 is square, row 1 wide and row 2 tall, so rows 1 and 2 are the width rows swapped. Shape 1
// with size 2 is 32x16, shape 2 with size 2 is 16x32.
constexpr int32_t kShapeHeight[3][4] = {{8, 16, 32, 64}, {8, 8, 16, 32}, {16, 32, 32, 64}};

// The record's last four bytes as the attribute parts they stand for.
struct RecordAttributes {
  uint16_t attribute2 = 0;
  uint8_t attribute0High = 0;
  uint8_t attribute1High = 0;
};

// Tile 5 in bank 3 gives attribute 2 = 0x3005. Shape 1 in 256 colours gives 0x40 | 0x20 = 0x60,
// and size 2 mirrored gives 0x80 | 0x10 = 0x90. UnpackRecord reverses these shifts, so the two
// must change together.
RecordAttributes AttributesOf(const SpriteObject& object, bool eightBit) {
  RecordAttributes a;
  a.attribute2 = static_cast<uint16_t>((object.tile & 0x3FF) | ((object.bank & 0xF) << 12));
  a.attribute0High = static_cast<uint8_t>(((object.shape & 3) << 6) | (eightBit ? 0x20 : 0));
  a.attribute1High = static_cast<uint8_t>(((object.size & 3) << 6) | (object.vflip ? 0x20 : 0) |
                                          (object.hflip ? 0x10 : 0));
  return a;
}

// Index of each list's first object in the lists laid back to back.
std::vector<int64_t> FirstObjects(const SpriteTable& table) {
  std::vector<int64_t> first;
  int64_t next = 0;
  for (const auto& list : table.lists) {
    // The running total is stored before the list's own size is added: lists of 2, 3 and 1 objects
    // start at 0, 2 and 5.
    first.push_back(next);
    next += static_cast<int64_t>(list.size());
  }
  return first;
}

// Counts stored objects, so a list used by several frames counts once.
int64_t ObjectCount(const SpriteTable& table) {
  int64_t count = 0;
  for (const auto& list : table.lists) count += static_cast<int64_t>(list.size());
  return count;
}

// Reports the first value that does not fit its record field: 16 signed bits for a position, 10
// bits for the tile, 4 for the bank. The caller recognises the empty result by its limit being
// None.
SpriteTableCheck CheckObject(const SpriteObject& o) {
  if (o.x < -32768 || o.x > 32767) return {SpriteTableLimit::Position, o.x};
  if (o.y < -32768 || o.y > 32767) return {SpriteTableLimit::Position, o.y};
  if (o.tile < 0 || o.tile > 1023) return {SpriteTableLimit::Tile, o.tile};
  if (o.bank < 0 || o.bank > 15) return {SpriteTableLimit::Bank, o.bank};
  return {};
}

// One record as a C initialiser, with what it shows in a comment.
std::string FormatCRecord(const SpriteObject& o, bool eightBit) {
  const RecordAttributes a = AttributesOf(o, eightBit);
  // The clamps only keep the two size lookups inside their arrays; the attribute bytes come from
  // the object itself.
  const int shape = std::clamp(o.shape, 0, 2);
  const int size = std::clamp(o.size, 0, 3);
  std::string flips = o.hflip ? (o.vflip ? ", flipped both ways" : ", mirrored") : "";
  if (!o.hflip && o.vflip) flips = ", upside down";
  return FormatText("    {%d, %d, 0x%04x, 0x%02x, 0x%02x}, /* %dx%d tile %d bank %d%s */\n", o.x,
                    o.y, a.attribute2, a.attribute0High, a.attribute1High, kShapeWidth[shape][size],
                    kShapeHeight[shape][size], o.tile, o.bank, flips.c_str());
}

// One record of the table; false when its shape is none of the hardware's.
bool UnpackRecord(const uint8_t* at, SpriteObject& object, bool& eightBit) {
  const uint16_t attribute2 = GetU16LE(at + 4);
  // The cast through int16_t restores the sign: stored 0xFFF8 becomes -8, not 65528.
  object.x = static_cast<int16_t>(GetU16LE(at));
  object.y = static_cast<int16_t>(GetU16LE(at + 2));
  object.tile = attribute2 & 0x3FF;
  object.bank = attribute2 >> 12;
  object.shape = at[6] >> 6;
  object.size = at[7] >> 6;
  object.vflip = (at[7] & 0x20) != 0;
  object.hflip = (at[7] & 0x10) != 0;
  eightBit = (at[6] & 0x20) != 0;
  // Two bits can hold 3, but the size tables have only rows 0 to 2. The object is already filled
  // in when this returns false.
  return object.shape < 3;
}

// The list at `offset`, or nothing when it runs past the table.
std::optional<std::vector<SpriteObject>> UnpackList(std::span<const uint8_t> bytes, size_t offset,
                                                    std::optional<bool>& eightBit) {
  // This test must come first: it guarantees that the header can be read and that the subtraction
  // in the next size check does not wrap below zero.
  if (offset % 4 != 0 || offset + kListHeaderBytes > bytes.size()) return std::nullopt;
  const size_t count = GetU16LE(bytes.data() + offset);
  // Compares against the bytes left after the header. With 28 bytes and a list at offset 8, 16
  // remain, so at most 2 records are accepted.
  if (count * kRecordBytes > bytes.size() - offset - kListHeaderBytes) return std::nullopt;
  std::vector<SpriteObject> list(count);
  for (size_t i = 0; i < count; ++i) {
    bool recordEightBit = false;
    const uint8_t* at = bytes.data() + offset + kListHeaderBytes + kRecordBytes * i;
    if (!UnpackRecord(at, list[i], recordEightBit)) return std::nullopt;
    // The first record read sets the colour mode and later ones must agree. The caller passes the
    // same optional for every list, so the rule spans the whole table, and empty lists leave it
    // unset.
    if (eightBit && *eightBit != recordEightBit) return std::nullopt;
    eightBit = recordEightBit;
  }
  return list;
}

// The "%llu" conversions need exactly this type as a variadic argument. Callers pass counts and
// indices, which are not negative.
unsigned long long Wide(int64_t value) { return static_cast<unsigned long long>(value); }

}  // namespace

SpriteTableCheck CheckSpriteTable(const SpriteTable& table) {
  // Frame and object totals are written as 16-bit numbers. Bounding the object total also bounds
  // each list's count and each frame's first index.
  if (table.frameList.size() > 65535)
    return {SpriteTableLimit::Frames, static_cast<int64_t>(table.frameList.size())};
  if (ObjectCount(table) > 65535) return {SpriteTableLimit::Objects, ObjectCount(table)};
  for (const auto& list : table.lists)
    for (const SpriteObject& object : list)
      if (const SpriteTableCheck check = CheckObject(object); check.limit != SpriteTableLimit::None)
        return check;
  return {};
}

// Layout: a 4-byte header with the frame count, one 32-bit offset per frame, then the lists. Two
// frames sharing one list of 3 objects put it at 4 + 8 = 12 and need 12 + 4 + 24 = 40 bytes.
// Entries of frameList index listOffset unchecked, so they must be valid list indices.
std::vector<uint8_t> PackSpriteTable(const SpriteTable& table) {
  const size_t frames = table.frameList.size();
  std::vector<uint32_t> listOffset;
  size_t size = 4 + 4 * frames;
  for (const auto& list : table.lists) {
    listOffset.push_back(static_cast<uint32_t>(size));
    size += kListHeaderBytes + kRecordBytes * list.size();
  }
  // The zero fill supplies the upper two bytes of the table header and of the list headers, which
  // are not written later.
  std::vector<uint8_t> bytes(size, 0);
  PutU16LE(bytes.data(), static_cast<uint32_t>(frames));
  for (size_t f = 0; f < frames; ++f)
    PutU32LE(bytes.data() + 4 + 4 * f, listOffset[static_cast<size_t>(table.frameList[f])]);
  for (size_t l = 0; l < table.lists.size(); ++l) {
    uint8_t* at = bytes.data() + listOffset[l];
    PutU16LE(at, static_cast<uint32_t>(table.lists[l].size()));
    at += kListHeaderBytes;
    for (const SpriteObject& object : table.lists[l]) {
      const RecordAttributes a = AttributesOf(object, table.eightBitCells);
      PutU16LE(at, static_cast<uint16_t>(object.x));
      PutU16LE(at + 2, static_cast<uint16_t>(object.y));
      PutU16LE(at + 4, a.attribute2);
      at[6] = a.attribute0High;
      at[7] = a.attribute1High;
      at += kRecordBytes;
    }
  }
  return bytes;
}

// Returns nothing as soon as one part is malformed, never a partial table. Lists are numbered by
// first use, and a list that no frame points to is not recovered.
std::optional<SpriteTable> UnpackSpriteTable(std::span<const uint8_t> bytes) {
  if (bytes.size() < 4) return std::nullopt;
  const size_t frames = GetU16LE(bytes.data());
  if (4 + 4 * frames > bytes.size()) return std::nullopt;
  SpriteTable table;
  std::optional<bool> eightBit;
  std::map<size_t, int32_t> listAt;  // offset -> list index
  for (size_t f = 0; f < frames; ++f) {
    const size_t offset = GetU32LE(bytes.data() + 4 + 4 * f);
    // The size before the push is the index the new list will get. An offset seen before adds
    // nothing, so offsets 16, 44, 16 become frame entries 0, 1, 0 with two lists.
    auto [known, added] = listAt.try_emplace(offset, static_cast<int32_t>(table.lists.size()));
    if (added) {
      std::optional<std::vector<SpriteObject>> list = UnpackList(bytes, offset, eightBit);
      if (!list) return std::nullopt;
      table.lists.push_back(std::move(*list));
    }
    table.frameList.push_back(known->second);
  }
  // Without a single record nothing tells the colour mode, and false is used.
  table.eightBitCells = eightBit.value_or(false);
  return table;
}

std::string FormatSpriteCDeclarations(const SpriteTable& table, const std::string& symbol) {
  std::string upper = symbol;
  // Only ASCII letters are raised, for the macro names; the other identifiers keep the symbol as
  // given, so it must be usable in a C identifier.
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const int64_t objects = ObjectCount(table);
  const int64_t frames = static_cast<int64_t>(table.frameList.size());
  const std::string object = symbol + "_object";
  const std::string frame = symbol + "_frame";
  std::string text = FormatText("#define %s_FRAME_COUNT %llu\n#define %s_OBJECT_COUNT %llu\n\n",
                                upper.c_str(), Wide(frames), upper.c_str(), Wide(objects));
  text +=
      "/* One hardware object: its place from the frame's pivot and its attribute bits.\n"
      "   The tile index counts 32-byte units; a 256-colour cell takes two. */\n"
      "typedef struct " +
      object +
      " {\n"
      "    int16_t x;          /* left edge, pixels from the pivot */\n"
      "    int16_t y;          /* top edge, pixels from the pivot */\n"
      "    uint16_t attr2;     /* tile index (bits 0-9), palette bank (bits 12-15) */\n"
      "    uint8_t attr0_high; /* shape (bits 6-7), 256 colours (bit 5) */\n"
      "    uint8_t attr1_high; /* size (bits 6-7), vertical flip (bit 5), horizontal flip (bit 4) "
      "*/\n} " +
      object +
      ";\n\n/* A frame: objects[first] to objects[first + count - 1]. */\ntypedef struct " + frame +
      " {\n    uint16_t first;\n    uint16_t count;\n} " + frame + ";\n\n";
  text += "#ifdef __cplusplus\nextern \"C\" {\n#endif\n";
  // C has no zero-length arrays, so an empty table still declares one element. The definitions
  // apply the same minimum, and both sizes must stay equal.
  text += "extern const " + object + " " + symbol +
          FormatText("_objects[%llu];\n", Wide(std::max<int64_t>(objects, 1)));
  text += "extern const " + frame + " " + symbol +
          FormatText("_frames[%llu];\n", Wide(std::max<int64_t>(frames, 1)));
  text += "extern const uint32_t " + symbol + "_frame_count;\n";
  text += "extern const uint32_t " + symbol + "_object_count;\n";
  text += "#ifdef __cplusplus\n}\n#endif\n";
  return text;
}

// The text uses the struct types from FormatSpriteCDeclarations, so that output, made with the
// same symbol, must precede it when compiled.
std::string FormatSpriteCDefinitions(const SpriteTable& table, const std::string& symbol) {
  const int64_t objects = ObjectCount(table);
  const int64_t frames = static_cast<int64_t>(table.frameList.size());
  std::string text = "\nconst " + symbol + "_object " + symbol +
                     FormatText("_objects[%llu] = {\n", Wide(std::max<int64_t>(objects, 1)));
  for (size_t l = 0; l < table.lists.size(); ++l) {
    text += FormatText("    /* list %llu */\n", Wide(static_cast<int64_t>(l)));
    for (const SpriteObject& object : table.lists[l])
      text += FormatCRecord(object, table.eightBitCells);
  }
  // Fills the one element an empty table still has; the count constant stays 0.
  if (objects == 0) text += "    {0, 0, 0x0000, 0x00, 0x00}, /* none: count 0 */\n";
  text += "};\n\nconst " + symbol + "_frame " + symbol +
          FormatText("_frames[%llu] = {\n", Wide(std::max<int64_t>(frames, 1)));
  const std::vector<int64_t> first = FirstObjects(table);
  // With lists of 2 and 3 objects, frame entries 1, 0, 1 become {2, 3}, {0, 2}, {2, 3}. This holds
  // because the objects above were written in list order, as FirstObjects counts them.
  for (const int32_t list : table.frameList) {
    const auto l = static_cast<size_t>(list);
    text += FormatText("    {%llu, %llu},\n", Wide(first[l]),
                       Wide(static_cast<int64_t>(table.lists[l].size())));
  }
  if (frames == 0) text += "    {0, 0}, /* none: count 0 */\n";
  text += "};\n";
  text += "const uint32_t " + symbol + FormatText("_frame_count = %llu;\n", Wide(frames));
  text += "const uint32_t " + symbol + FormatText("_object_count = %llu;\n", Wide(objects));
  return text;
}

// Emits the same data as the C definitions: three shorts and two bytes make the 8-byte object, two
// shorts the frame. A change to either struct has to be repeated here.
std::string FormatSpriteAsm(const SpriteTable& table, const std::string& symbol) {
  const int64_t objects = ObjectCount(table);
  const int64_t frames = static_cast<int64_t>(table.frameList.size());
  const auto label = [&](const char* part) {
    return "\t.balign 4\n\t.global " + symbol + part + "\n" + symbol + part + ":\n";
  };
  std::string text = "\t.section .rodata\n\n" + label("_objects");
  for (const auto& list : table.lists) {
    for (const SpriteObject& o : list) {
      const RecordAttributes a = AttributesOf(o, table.eightBitCells);
      text += FormatText("\t.short %d, %d, 0x%04x\n\t.byte 0x%02x, 0x%02x\n", o.x, o.y,
                         a.attribute2, a.attribute0High, a.attribute1High);
    }
  }
  if (objects == 0)
    text += "\t/* none: one zero record, count 0 */\n\t.short 0, 0, 0\n\t.byte 0, 0\n";
  text += "\n" + label("_frames");
  const std::vector<int64_t> first = FirstObjects(table);
  for (const int32_t list : table.frameList) {
    const auto l = static_cast<size_t>(list);
    text += FormatText("\t.short %llu, %llu\n", Wide(first[l]),
                       Wide(static_cast<int64_t>(table.lists[l].size())));
  }
  if (frames == 0) text += "\t/* none: count 0 */\n\t.short 0, 0\n";
  text += "\n" + label("_frame_count") + FormatText("\t.4byte %llu\n", Wide(frames));
  // No alignment directive is needed here, since the 4-byte frame count just before it leaves the
  // position aligned.
  text += "\t.global " + symbol + "_object_count\n" + symbol +
          FormatText("_object_count:\n\t.4byte %llu\n", Wide(objects));
  return text;
}
