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
  /* compression */                                                                               \
  X(HelpCompress, "出力すべてを圧縮 (lz77, lz77-vram, rle, huff4, huff8, auto, none)",            \
    "compress every output (lz77, lz77-vram, rle, huff4, huff8, auto, none)")                     \
  X(HelpCompressCells, "セルデータの圧縮形式 (--compress より優先)",                              \
    "compression of the cell table (beats --compress)")                                           \
  X(HelpCompressLayout, "レイアウトの圧縮形式 (--compress より優先)",                             \
    "compression of the layout (beats --compress)")                                               \
  X(HelpCompressPalette, "パレットの圧縮形式 (--compress より優先)",                              \
    "compression of the palette (beats --compress)")                                              \
  X(HelpCompressedInput, "圧縮ヘッダで始まる参照・追記セルファイルを展開して読む",                \
    "unpack a reference or append cell file that starts with a stream header")                    \
  X(ExpectsCompression, "lz77, lz77-vram, rle, huff4, huff8, auto, none のいずれか",              \
    "one of lz77, lz77-vram, rle, huff4, huff8, auto, none")                                      \
  X(PackedCellsLine, "\tセル圧縮         : %s%s %lld → %lld bytes\n",                             \
    "\tcells packed     : %s%s %lld -> %lld bytes\n")                                             \
  X(PackedLayoutLine, "\tレイアウト圧縮   : %s%s %lld → %lld bytes\n",                            \
    "\tlayout packed    : %s%s %lld -> %lld bytes\n")                                             \
  X(PackedPaletteLine, "\tパレット圧縮     : %s%s %lld → %lld bytes\n",                           \
    "\tpalette packed   : %s%s %lld -> %lld bytes\n")                                             \
  X(AutoChosen, " (autoで選択)", " (chosen by auto)")                                             \
  X(PackTooLarge, "%sを圧縮できません。圧縮できるのは16777215 bytesまでです。(%lld bytes)\n",     \
    "cannot compress %s: at most 16777215 bytes can be compressed (%lld bytes)\n")                \
  X(PackFailed, "%sを%sで圧縮できませんでした。\n", "cannot compress %s as %s\n")                 \
  X(CellFileDamaged, "セルファイルの圧縮データが壊れています。\n(%s)",                            \
    "the cell file's compressed data is damaged.\n(%s)")                                          \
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
    "palette banks    : per cell (high 4 bits of its colours)\n")                                 \
  /* build outputs */                                                                             \
  X(HelpCSource, "セル・レイアウト・パレットをC配列で出力、ヘッダ(.h)を横に",                     \
    "cells, layout and palette as C arrays, with a header (.h) beside them")                      \
  X(HelpAsmSource, "セル・レイアウト・パレットをGNUアセンブラで出力",                             \
    "cells, layout and palette as GNU assembly")                                                  \
  X(HelpDepfile, "make用の依存関係ファイルを出力", "a make rule naming the run's files")          \
  X(HelpSymbol, "C・アセンブラの名前の頭 (省略時は出力ファイル名から)",                           \
    "the C and assembly names' prefix (default: from the output's name)")                         \
  X(ExpectsSymbol, "Cの識別子(英数字と_、先頭は数字以外)",                                        \
    "a C identifier: letters, digits and _, not starting with a digit")                           \
  X(EchoCSource, "Cソース          : ", "C source    : ")                                         \
  X(EchoAsmSource, "アセンブラソース : ", "assembly    : ")                                       \
  X(EchoDepfile, "依存関係ファイル : ", "depfile     : ")                                         \
  X(CSourceFailed, "Cソースの出力に失敗しました。\n(%s)", "cannot write the C source.\n(%s)")     \
  X(AsmSourceFailed, "アセンブラソースの出力に失敗しました。\n(%s)",                              \
    "cannot write the assembly source.\n(%s)")                                                    \
  X(DepfileFailed, "依存関係ファイルの出力に失敗しました。\n(%s)",                                \
    "cannot write the depfile.\n(%s)")                                                            \
  X(HeaderIsCSource, "Cソースとヘッダが同じファイルになります。(%s)",                             \
    "the C source and its header would be the same file. (%s)")                                   \
  X(HelpHexNumbers, "  数値は10進数、または 0x をつけて16進数でも指定可 (--offset=0x100)\n",      \
    "  numbers in decimal, or in hexadecimal behind 0x (--offset=0x100)\n")                       \
  X(MakeCannotName, "[%s]はmakeの規則に書けない名前です(改行、: ; = | %% や末尾の\\は不可)。",    \
    "[%s] cannot be named in a make rule (no line break, : ; = | %% or trailing \\).")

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
