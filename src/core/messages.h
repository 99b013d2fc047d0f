// Every text the program prints, in Japanese and in English. The slash
// command line always speaks Japanese; the POSIX one chooses a language.
// A text used as a format holds the same conversions, in the same order, in
// both languages (a test checks it), so either can take the same arguments.
#pragma once

#include <cstdint>
#include <span>

enum class Language : int32_t { Japanese, English };

// X(name, Japanese, English). Add a message as one row here.
#define QUARVEL_MESSAGES(X)                                                                        \
  X(Success, "正常に終了しました。\n", "done.\n")                                                  \
  X(WriteDeclined, "書き込みを中止しました。\n", "nothing written: not replaced.\n")               \
  /* compression */                                                                                \
  X(HelpCompress, "出力すべてを圧縮 (lz77, lz77-vram, rle, huff4, huff8, auto, none)",             \
    "compress every output (lz77, lz77-vram, rle, huff4, huff8, auto, none)")                      \
  X(HelpCompressCells, "セルデータの圧縮形式 (--compress より優先)",                               \
    "compression of the cell table (beats --compress)")                                            \
  X(HelpCompressLayout, "レイアウトの圧縮形式 (--compress より優先)",                              \
    "compression of the layout (beats --compress)")                                                \
  X(HelpCompressPalette, "パレットの圧縮形式 (--compress より優先)",                               \
    "compression of the palette (beats --compress)")                                               \
  X(HelpCompressedInput, "圧縮ヘッダで始まる参照・追記セルファイルを展開して読む",                 \
    "unpack a reference or append cell file that starts with a stream header")                     \
  X(ExpectsCompression, "lz77, lz77-vram, rle, huff4, huff8, auto, none のいずれか",               \
    "one of lz77, lz77-vram, rle, huff4, huff8, auto, none")                                       \
  X(PackedCellsLine, "\tセル圧縮         : %s%s %lld → %lld bytes\n",                              \
    "\tcells packed     : %s%s %lld -> %lld bytes\n")                                              \
  X(PackedLayoutLine, "\tレイアウト圧縮   : %s%s %lld → %lld bytes\n",                             \
    "\tlayout packed    : %s%s %lld -> %lld bytes\n")                                              \
  X(PackedPaletteLine, "\tパレット圧縮     : %s%s %lld → %lld bytes\n",                            \
    "\tpalette packed   : %s%s %lld -> %lld bytes\n")                                              \
  X(AutoChosen, " (autoで選択)", " (chosen by auto)")                                              \
  X(PackTooLarge, "%sを圧縮できません。圧縮できるのは16777215 bytesまでです。(%lld bytes)\n",      \
    "cannot compress %s: at most 16777215 bytes can be compressed (%lld bytes)\n")                 \
  X(PackFailed, "%sを%sで圧縮できませんでした。\n", "cannot compress %s as %s\n")                  \
  X(CellFileDamaged, "セルファイルの圧縮データが壊れています。\n(%s)",                             \
    "the cell file's compressed data is damaged.\n(%s)")                                           \
  /* per-cell banks */                                                                             \
  X(CellBanksNeedEightBitPicture,                                                                  \
    "--banks=cell(セルごとのパレットバンク)は２５６色の画像のみ有効です。",                        \
    "--banks=cell (a palette bank per cell) works on 256-colour pictures only.")                   \
  X(CellBanksNeedWideEntries,                                                                      \
    "--banks=cell(セルごとのパレットバンク)は16bitのレイアウトのみ有効です。",                     \
    "--banks=cell (a palette bank per cell) works with 16-bit layout entries only.")               \
  X(CellBanksWithOneBank,                                                                          \
    "--banks=cell(セルごとのパレットバンク)と--bank(全体のパレットバンク)"  \
    "は同時に指定できません。",                                                                    \
    "--banks=cell (a palette bank per cell) and --bank (one bank for all) cannot be given "        \
    "together.")                                                                                   \
  X(CellInTwoBanks, "セル(%d,%d)に２つのパレットバンクの色があります。(bank=%d,%d)",               \
    "cell (%d,%d) has colours of two palette banks. (bank=%d,%d)")                                 \
  X(CellBanksEcho, "パレットバンク   : セルごと(色の上位4bit)\n",                                  \
    "palette banks    : per cell (high 4 bits of its colours)\n")                                  \
  /* any picture */                                                                                \
  X(HelpDepth, "パレットのない画像の変換先 4:１６色のバンク 8:２５６色 (初期値 4)",                \
    "what a picture without a palette becomes: 4 banks of 16 colours, 8 one of 256 (default 4)")   \
  X(ExpectsDepth, "4 または 8", "4 or 8")                                                          \
  X(HelpMaxBanks, "--depth=4 で使うパレットバンクの上限 (初期値 16)",                              \
    "the most palette banks --depth=4 may use (default 16)")                                       \
  X(ExpectsMaxBanks, "1～16", "1 to 16")                                                           \
  X(HelpTransparent, "この色の画素を透明(各バンクの０番)にする",                                   \
    "pixels of this colour are transparent (entry 0 of every bank)")                               \
  X(ExpectsColour, "16進数6桁の色 RRGGBB", "a colour of six hexadecimal digits, RRGGBB")           \
  X(HelpPaletteIn, "このパレットファイル(.pal)のバンクと色だけを使う",                             \
    "use only the banks and colours of this palette file (.pal)")                                  \
  X(HelpPaletteAdd, "このパレットファイル(.pal)のバンクに色を足して使い、書き戻す",                \
    "start from this palette file's banks, add colours, write it back")                            \
  X(AnyTooLarge, "[%s]の画像が大きすぎます。(%lldx%lld)",                                          \
    "[%s]: the picture is too large (%lldx%lld)")                                                  \
  X(AnyCutShort, "[%s]のデータが不足しています。(size=%lld,need=%lld)",                            \
    "[%s]: the file is cut short (size=%lld,need=%lld)")                                           \
  X(AnyBrokenPng, "[%s]のPNGデータが壊れています。", "[%s]: the PNG data is damaged")              \
  X(AnyBadMasks, "[%s]のビットフィールドが不正です。(mask=%08x)",                                  \
    "[%s]: a bit-field mask is not usable (mask=%08x)")                                            \
  X(AnyNotPlainPicture, "画素を読めない画像です。(bits=%d,size=%lld)",                             \
    "the picture's pixels cannot be read (bits=%d,size=%lld)")                                     \
  X(AnyCellColours, "セル(%d,%d)の色数が多すぎます。(colors=%d、透明色以外15色まで)",              \
    "cell (%d,%d) has too many colours (colors=%d, at most 15 besides transparent)")               \
  X(AnyTooManyColours, "色数が多すぎます。(colors=%d、透明色以外255色まで)",                       \
    "the picture has too many colours (colors=%d, at most 255 besides transparent)")               \
  X(AnyBanksNeeded, "パレットバンクが足りません。(必要=%d,下限=%d,上限=%d)",                       \
    "the colours do not fit the palette banks (needed=%d,lower bound=%d,allowed=%d)")              \
  X(AnyMergedColours, "警告:15bit色にすると他の色と同じになる色があります。(%d色)\n",              \
    "warning: colours that become the same 15-bit colour as another (%d colours)\n")               \
  X(AnyPaletteMissingColour,                                                                       \
    "セル(%d,%d)の色(%04X)がパレットファイルのどのバンクにもありません。",                         \
    "cell (%d,%d): colour %04X is in no bank of the palette file")                                 \
  X(AnyPaletteFileBad, "[%s]はパレットファイルとして読めません。(size=%lld)",                      \
    "[%s]: not a palette file this run can use (size=%lld)")                                       \
  X(AnyPaletteReadFailed, "[%s]の読み込みに失敗しました。", "[%s]: could not be read")             \
  X(AnyPaletteWriteBackFailed, "パレットファイルの書き戻しに失敗しました。\n(%s)",                 \
    "could not write the grown palette back.\n(%s)")                                               \
  X(AnyBanksNeedWideEntries,                                                                       \
    "パレットのない画像の--depth=4(セルごとのパレットバンク)は16bitのレイアウトのみ有効です。",    \
    "--depth=4 (a palette bank per cell) works with 16-bit layout entries only.")                  \
  X(AnyBanksWithOneBank,                                                                           \
    "パレットのない画像の--depth=4(セルごとのパレットバンク)と--bankは同時に指定できません。",     \
    "--depth=4 (a palette bank per cell) and --bank (one bank for all) cannot be given together.") \
  X(AnySaveIndexedNeedsEightBits,                                                                  \
    "--save-indexed は２５６色の画像か、パレットのない画像にのみ有効です。",                       \
    "--save-indexed works on 256-colour pictures and pictures without a palette only.")            \
  X(AnySaveIndexedFailed, "インデックス画像の出力に失敗しました。\n(%s)",                          \
    "could not write the indexed picture.\n(%s)")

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
