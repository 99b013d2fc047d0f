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
    "[%s] cannot be named in a make rule (no line break, : ; = | %% or trailing \\).")            \
  /* render */                                                                                    \
  X(RenderHelpRender,                                                                             \
    "セル・レイアウト・パレットから画像を描き戻す (--cells --layout --palette -o)",               \
    "draw a picture back from cells, layout and palette (--cells --layout --palette -o)")         \
  X(RenderHelpMap, "描き戻すマップのセル数 (省略時はレイアウトのヘッダから)",                     \
    "map size in cells for --render (default: the layout's header)")                              \
  X(RenderHelpDepth, "描き戻すセルのビット数 (省略時はパレットが16色なら4、それ以外は8)",         \
    "bits a pixel of the cells for --render (default: 4 for a 16-colour palette, else 8)")        \
  X(RenderHelpOutput, "描き戻した画像の出力先 (.bmp ならBMP、それ以外はPNG)",                     \
    "picture --render writes (.bmp: BMP, anything else: PNG)")                                    \
  X(RenderHelpVerify, "変換後、レイアウトを描き戻して元の画像と照合する",                         \
    "after converting, draw the layout back and compare it with the picture")                     \
  X(RenderExpectsDepth, "4 または 8", "4 or 8")                                                   \
  X(RenderExpectsSize, "幅x高さ、それぞれ1～65535", "WxH, each 1 to 65535")                       \
  X(RenderNeedsFile, "--render には %s=ファイル名 が必要です。\n", "--render needs %s=FILE.\n")   \
  X(RenderTakesNoInput, "--render は入力画像を取りません [%s]\n",                                 \
    "--render takes no input picture [%s]\n")                                                     \
  X(RenderCannotRead, "[%s]が読み込めません。\n", "cannot read [%s].\n")                          \
  X(RenderEmptyPalette, "パレットファイル[%s]に色がありません。\n",                               \
    "the palette file [%s] holds no colour.\n")                                                   \
  X(RenderNoMapSize, "マップのサイズが不明です。--map=幅x高さ (セル数) を指定してください。\n",   \
    "the map size is not known: give --map=WxH (in cells).\n")                                    \
  X(RenderHeaderDisagrees,                                                                        \
    "警告:レイアウトのヘッダのサイズ(%dx%d)が指定のサイズ(%dx%d)と合いません。\n",                \
    "warning: the layout's header says %dx%d cells, not the %dx%d given.\n")                      \
  X(RenderBadGeometry,                                                                            \
    "セルとグループのサイズが合いません(グループはセルの整数倍、4bitセルの幅は偶数)。\n",         \
    "the cell and group sizes do not fit (groups whole cells, 4-bit cells of even width).\n")     \
  X(RenderTooLarge, "描き戻す画像が大きすぎます。(%dx%dセル)\n",                                  \
    "the picture drawn back is too large (%dx%d cells).\n")                                       \
  X(RenderLayoutShort, "レイアウトのエントリが足りません。(%lld/%lld)\n",                         \
    "the layout holds too few entries (%lld of %lld).\n")                                         \
  X(RenderOutOfMemory, "メモリが足りません。\n", "out of memory.\n")                              \
  X(RenderNoPng, "このビルドはPNGを書き出せません(libpngなし)。出力名を .bmp にしてください。\n", \
    "this build cannot write PNG (no libpng): name the output .bmp.\n")                           \
  X(RenderEncodeFailed, "[%s]の画像データを作れませんでした。\n",                                 \
    "could not encode the picture for [%s].\n")                                                   \
  X(RenderWriteFailed, "[%s]が書き込めませんでした。\n", "could not write [%s].\n")               \
  X(RenderExtraEntries, "警告:エントリ%lld個はマップの%lldセルより多くあります(--mapを確認)。\n", \
    "warning: the layout holds %lld entries, more than the map's %lld cells: check --map.\n")     \
  X(RenderMissingCells,                                                                           \
    "警告:セルのないエントリが%lld個あります(最初はセル位置%d,%d)。市松模様で描きました。\n",     \
    "warning: %lld entries name no cell of the table (the first at cell %d,%d); drawn as a "      \
    "checkerboard.\n")                                                                            \
  X(RenderIncomplete, "描き戻しましたが、セルのないエントリがあります。\n",                       \
    "drawn, but some entries name no cell.\n")                                                    \
  X(RenderDone, "%dx%dの画像を[%s]に書き出しました。\n", "wrote the %dx%d picture to [%s].\n")    \
  X(VerifyMismatch, "照合エラー:画素(%d,%d)は%dですが、レイアウトからは%dに描き戻されます。\n",   \
    "verify: pixel (%d,%d) is %d in the picture but %d drawn back from the layout.\n")            \
  X(VerifyCannotDraw, "照合エラー:レイアウトを描き戻せませんでした。(%d)\n",                      \
    "verify: the layout could not be drawn back (%d).\n")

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
