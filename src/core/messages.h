// Every text the program prints, in Japanese and in English. The slash
// command line always speaks Japanese; the POSIX one chooses a language.
// A text used as a format holds the same conversions, in the same order, in
// both languages (a test checks it), so either can take the same arguments.
#pragma once

#include <cstdint>
#include <span>

enum class Language : int32_t { Japanese, English };

// X(name, Japanese, English). Add a message as one row here.
#define QUARVEL_MESSAGES(X)                                                                       \
  X(Success, "正常に終了しました。\n", "done.\n")                                                 \
  X(WriteDeclined, "書き込みを中止しました。\n", "nothing written: not replaced.\n")              \
  /* per-cell banks */                                                                            \
  X(CellBanksNeedEightBitPicture,                                                                 \
    "--banks=cell(セルごとのパレットバンク)は２５６色の画像のみ有効です。",                       \
    "--banks=cell (a palette bank per cell) works on 256-colour pictures only.")                  \
  X(CellBanksNeedWideEntries,                                                                     \
    "--banks=cell(セルごとのパレットバンク)は16bitのレイアウトのみ有効です。",                    \
    "--banks=cell (a palette bank per cell) works with 16-bit layout entries only.")              \
  X(CellBanksWithOneBank,                                                                         \
    "--banks=cell(セルごとのパレットバンク)と--bank(全体のパレットバンク)" \
    "は同時に指定できません。",                                                                   \
    "--banks=cell (a palette bank per cell) and --bank (one bank for all) cannot be given "       \
    "together.")                                                                                  \
  X(CellInTwoBanks, "セル(%d,%d)に２つのパレットバンクの色があります。(bank=%d,%d)",              \
    "cell (%d,%d) has colours of two palette banks. (bank=%d,%d)")                                \
  X(CellBanksEcho, "パレットバンク   : セルごと(色の上位4bit)\n",                                 \
    "palette banks    : per cell (high 4 bits of its colours)\n")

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
