// Every text the program prints, in Japanese and in English. The slash
// command line always speaks Japanese; the POSIX one chooses a language.
// A text used as a format holds the same conversions, in the same order, in
// both languages (a test checks it), so either can take the same arguments.
#pragma once

#include <cstdint>
#include <span>

enum class Language : int32_t { Japanese, English };

// X(name, Japanese, English). Add a message as one row here.
#define QUARVEL_MESSAGES(X)                                                                  \
  X(Success, "正常に終了しました。\n", "done.\n")                                            \
  X(WriteDeclined, "書き込みを中止しました。\n", "nothing written: not replaced.\n")         \
  /* file safety */                                                                          \
  X(OutputIsInput, "出力ファイル[%s]は入力ファイル[%s]と同じです。",                         \
    "output file [%s] is the input file [%s].")                                              \
  X(OutputsAreOneFile, "出力ファイル[%s]と[%s]が同じファイルです。",                         \
    "output files [%s] and [%s] are the same file.")                                         \
  X(OutputNotPlaced, "出力ファイル[%s]を置き換えられませんでした。\n",                       \
    "output file [%s] could not be put in place.\n")                                         \
  X(TopDownRunLength, "[%s]は上から下へのRLE圧縮BMPです。RLEは下から上の形式のみ有効です。", \
    "[%s] is a top-down run-length BMP: run-length pictures must be bottom-up.")             \
  X(NegativeSize, "[%s]の幅または高さが負の値です。(%dx%d)",                                 \
    "[%s] has a negative width or height. (%dx%d)")

enum class MessageId : int32_t {
#define QUARVEL_MESSAGE_ID(name, japanese, english) name,
  QUARVEL_MESSAGES(QUARVEL_MESSAGE_ID)
#undef QUARVEL_MESSAGE_ID
};

struct CatalogueEntry {
  MessageId id;
  const char* name;
  const char* japanese;
  const char* english;
};

// The whole catalogue, in the order of its rows.
std::span<const CatalogueEntry> MessageCatalogue();

// The text of `id` in `language`; a literal, so it may serve as a format.
const char* MessageText(Language language, MessageId id);
