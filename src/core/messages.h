// Every text the program prints, in Japanese and in English. The slash
// command line always speaks Japanese; the POSIX one chooses a language.
// A text used as a format holds the same conversions, in the same order, in
// both languages (a test checks it), so either can take the same arguments.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <span>
#include <string>

// The order is that of the two texts in a catalogue row: Japanese is 0 and English is 1. A further
// language would need one more text in each row and one more parameter in each macro that expands
// the list, QUARVEL_MESSAGE_ID among them.
enum class Language : int32_t { Japanese, English };

// X(name, Japanese, English). Add a message as one row here.
#define QUARVEL_MESSAGES(X)                                                                                          \
  X(Success, "正常に終了しました。\n", "done.\n")                                                                    \
  X(WriteDeclined, "書き込みを中止しました。\n", "nothing written: not replaced.\n")                                 \
  /* compression */                                                                                                  \
  X(HelpCompress, "出力すべてを圧縮 (lz77, lz77-vram, rle, huff4, huff8, auto, none)",                               \
    "compress every output (lz77, lz77-vram, rle, huff4, huff8, auto, none)")                                        \
  X(HelpCompressCells, "セルデータの圧縮形式 (--compress より優先)",                                                 \
    "compression of the cell table (beats --compress)")                                                              \
  X(HelpCompressLayout, "レイアウトの圧縮形式 (--compress より優先)",                                                \
    "compression of the layout (beats --compress)")                                                                  \
  X(HelpCompressPalette, "パレットの圧縮形式 (--compress より優先)",                                                 \
    "compression of the palette (beats --compress)")                                                                 \
  X(HelpCompressedInput, "圧縮ヘッダで始まる参照・追記セルファイルを展開して読む",                                   \
    "unpack a reference or append cell file that starts with a stream header")                                       \
  X(ExpectsCompression, "lz77, lz77-vram, rle, huff4, huff8, auto, none のいずれか",                                 \
    "one of lz77, lz77-vram, rle, huff4, huff8, auto, none")                                                         \
  X(PackedCellsLine, "\tセル圧縮         : %s%s %lld → %lld bytes\n",                                                \
    "\tcells packed     : %s%s %lld -> %lld bytes\n")                                                                \
  X(PackedLayoutLine, "\tレイアウト圧縮   : %s%s %lld → %lld bytes\n",                                               \
    "\tlayout packed    : %s%s %lld -> %lld bytes\n")                                                                \
  X(PackedPaletteLine, "\tパレット圧縮     : %s%s %lld → %lld bytes\n",                                              \
    "\tpalette packed   : %s%s %lld -> %lld bytes\n")                                                                \
  X(AutoChosen, " (autoで選択)", " (chosen by auto)")                                                                \
  X(PackTooLarge, "%sを圧縮できません。圧縮できるのは16777215 bytesまでです。(%lld bytes)\n",                        \
    "cannot compress %s: at most 16777215 bytes can be compressed (%lld bytes)\n")                                   \
  X(PackFailed, "%sを%sで圧縮できませんでした。\n", "cannot compress %s as %s\n")                                    \
  X(CellFileDamaged, "セルファイルの圧縮データが壊れています。\n(%s)",                                               \
    "the cell file's compressed data is damaged.\n(%s)")                                                             \
  /* per-cell banks */                                                                                               \
  X(CellBanksNeedEightBitPicture,                                                                                    \
    "--banks=cell(セルごとのパレットバンク)は２５６色の画像のみ有効です。",                                          \
    "--banks=cell (a palette bank per cell) works on 256-colour pictures only.")                                     \
  X(CellBanksNeedWideEntries,                                                                                        \
    "--banks=cell(セルごとのパレットバンク)は16bitのレイアウトのみ有効です。",                                       \
    "--banks=cell (a palette bank per cell) works with 16-bit layout entries only.")                                 \
  X(CellBanksWithOneBank,                                                                                            \
    "--banks=cell(セルごとのパレットバンク)と--bank(全体のパレットバンク)"                    \
    "は同時に指定できません。",                                                                                      \
    "--banks=cell (a palette bank per cell) and --bank (one bank for all) cannot be given "                          \
    "together.")                                                                                                     \
  X(CellInTwoBanks, "セル(%d,%d)に２つのパレットバンクの色があります。(bank=%d,%d)",                                 \
    "cell (%d,%d) has colours of two palette banks. (bank=%d,%d)")                                                   \
  /* one bank a group (--banks=group); (%d,%d) is the group's top-left pixel */                                      \
  X(GroupColours, "グループ(%d,%d)の色数が多すぎます。(colors=%d、透明色以外15色まで)",                              \
    "group (%d,%d) has too many colours for one bank (colors=%d, at most 15 besides transparent)")                   \
  X(GroupInTwoBanks, "グループ(%d,%d)に２つのパレットバンクの色があります。(bank=%d,%d)",                            \
    "group (%d,%d) has colours of two palette banks. (bank=%d,%d)")                                                  \
  /* sprite sheets to objects (--sprites) */                                                                         \
  X(HelpSprites, "スプライトシートをW×Hのフレームに分けてオブジェクト表を作る",                                      \
    "cut the picture into W x H frames, each drawn by hardware objects")                                             \
  X(ExpectsSprites, "WxH (8の倍数、2040まで)", "WxH, multiples of 8 up to 2040")                                     \
  X(HelpPivot, "フレームの基準点 (左上からの画素、初期値 中心)",                                                     \
    "each frame's pivot, pixels from its top-left (default the centre)")                                             \
  X(ExpectsPivot, "X,Y (画素)", "X,Y in pixels")                                                                     \
  X(HelpKeepEmpty, "空のセルもオブジェクトに含める", "cover empty cells with objects too")                           \
  X(HelpObjects, "オブジェクト表を出力 (--spritesで常に)",                                                           \
    "the object table (always with --sprites)")                                                                      \
  X(EchoObjectsLabel, "オブジェクト表   : ", "object table     : ")                                                  \
  X(ObjectsWriteFailed, "オブジェクト表の出力に失敗しました。\n(%s)",                                                \
    "cannot write the object table.\n(%s)")                                                                          \
  X(SpritesNotWholeFrames, "領域(%dx%d)は%dx%dのフレームで割り切れません。",                                         \
    "the region (%dx%d pixels) is no whole number of %dx%d frames")                                                  \
  X(SpritesWithLayout,                                                                                               \
    "--spritesはレイアウトの代わりにオブジェクト表を出力します。"                           \
    "(--layout、--layout-source不可)",                                                                               \
    "--sprites writes object tables instead of a layout: "                                                           \
    "--layout and --layout-source cannot go with it")                                                                \
  X(SpritesWithCellFile,                                                                                             \
    "--spritesは新しいセルファイルだけを作ります。"                                                \
    "(--reference、--append不可)",                                                                                   \
    "--sprites makes a new cell table: --reference and --append "                                                    \
    "cannot go with it")                                                                                             \
  X(SpritesTooManyCells, "セルが多すぎてオブジェクトにできません。(セル=%d、1024まで)",                              \
    "too many distinct cells for objects (cells=%d, at most 1024)")                                                  \
  X(SpriteTableFull, "オブジェクト表に収まりません:%s(%lld)",                                                        \
    "the object table cannot hold this: %s (%lld)")                                                                  \
  X(SpriteLimitFrames, "フレーム数が65535を超えます", "more than 65535 frames")                                      \
  X(SpriteLimitObjects, "オブジェクト数が65535を超えます", "more than 65535 objects")                                \
  X(SpriteLimitPosition, "位置が-32768～32767の外です", "a position outside -32768..32767")                          \
  X(SpriteLimitTile, "タイル番号が1023を超えます", "a tile index past 1023")                                         \
  X(SpriteLimitBank, "バンクが0～15の外です", "a bank outside 0-15")                                                 \
  X(SpriteSummary,                                                                                                   \
    "\tオブジェクト     : "                                                                                    \
    "フレーム%d個、オブジェクト列%d個、オブジェクト%lld個、セル%d個\n",                                              \
    "\tobjects          : %d frames, %d object lists, %lld objects, %d cells\n")                                     \
  X(SpriteVerifyMismatch,                                                                                            \
    "照合エラー:画素(%d,%d)は%dですが、"                                                                 \
    "オブジェクト表からは%dに描き戻されます。\n",                                                                    \
    "verify: pixel (%d,%d) is %d in the picture but %d drawn back "                                                  \
    "from the object tables.\n")                                                                                     \
  X(IdleWithoutSprites, "警告:%sは--spritesのときだけ使われます。\n",                                                \
    "warning: %s does nothing without --sprites\n")                                                                  \
  X(CellBanksEcho, "パレットバンク   : セルごと(色の上位4bit)\n",                                                    \
    "palette banks    : per cell (high 4 bits of its colours)\n")                                                    \
  X(IndexedBanksEcho, "パレットバンク   : セルごと(画像の色から作ったバンク: %d個)\n",                               \
    "palette banks    : per cell, built from the picture's colours: %d\n")                                           \
  X(SummaryBanksUsed, "\tパレットバンク数 : %5d\n", "\tbanks used       : %5d\n")                                    \
  /* colour reduction: a request it cannot serve, and what a reduced run says */                                     \
  X(ReductionRefused, "減色の指定が正しくありません。(%s)",                                                          \
    "the colours cannot be reduced as asked. (%s)")                                                                  \
  X(SummaryPsnr, "\tPSNR(画質)       : %.2f dB\n", "\tPSNR             : %.2f dB\n")                                 \
  X(SummaryMeanError, "\t平均誤差         : %.2f (成分ごとの二乗平均)\n",                                            \
    "\tmean error       : %.2f (squared, per component)\n")                                                          \
  X(SummaryWorstCell, "\t最大誤差のセル   : (%d,%d) %.2f\n",                                                         \
    "\tworst cell       : (%d,%d) %.2f\n")                                                                           \
  /* build outputs */                                                                                                \
  X(HelpCSource, "セル・レイアウト・パレットをC配列で出力、ヘッダ(.h)を横に",                                        \
    "cells, layout and palette as C arrays, with a header (.h) beside them")                                         \
  X(HelpAsmSource, "セル・レイアウト・パレットをGNUアセンブラで出力",                                                \
    "cells, layout and palette as GNU assembly")                                                                     \
  X(HelpDepfile, "make用の依存関係ファイルを出力", "a make rule naming the run's files")                             \
  X(HelpSymbol, "C・アセンブラの名前の頭 (省略時は出力ファイル名から)",                                              \
    "the C and assembly names' prefix (default: from the output's name)")                                            \
  X(ExpectsSymbol, "Cの識別子(英数字と_、先頭は数字以外)",                                                           \
    "a C identifier: letters, digits and _, not starting with a digit")                                              \
  X(EchoCSource, "Cソース          : ", "C source         : ")                                                       \
  X(EchoAsmSource, "アセンブラソース : ", "assembly         : ")                                                     \
  X(EchoDepfile, "依存関係ファイル : ", "depfile          : ")                                                       \
  X(CSourceFailed, "Cソースの出力に失敗しました。\n(%s)", "cannot write the C source.\n(%s)")                        \
  X(AsmSourceFailed, "アセンブラソースの出力に失敗しました。\n(%s)",                                                 \
    "cannot write the assembly source.\n(%s)")                                                                       \
  X(DepfileFailed, "依存関係ファイルの出力に失敗しました。\n(%s)",                                                   \
    "cannot write the depfile.\n(%s)")                                                                               \
  X(HeaderIsCSource, "Cソースとヘッダが同じファイルになります。(%s)",                                                \
    "the C source and its header would be the same file. (%s)")                                                      \
  X(HelpHexNumbers, "  数値は10進数、または 0x をつけて16進数でも指定可 (--offset=0x100)\n",                         \
    "  numbers in decimal, or in hexadecimal behind 0x (--offset=0x100)\n")                                          \
  X(MakeCannotName, "[%s]はmakeの規則に書けない名前です(改行、タブ、: ; = | や末尾の\\は不可)。",                    \
    "[%s] cannot be named in a make rule (no line break, tab, : ; = | or trailing \\).")                             \
  X(Aborted, "処理を中止します。", "stopped.")                                                                       \
  X(SeePosixHelp, "オプションの一覧は quarvel --help で表示できます。\n",                                            \
    "quarvel --help lists the options.\n")                                                                           \
  X(NotAnImage, "[%s]はBMPファイルでもPNGファイルでもありません。",                                                  \
    "[%s] is neither a BMP nor a PNG file.")                                                                         \
  X(ImageTooLarge, "[%s]の画像が大きすぎます。(%lldx%lld)",                                                          \
    "[%s] is too large a picture. (%lldx%lld)")                                                                      \
  X(BrokenRle, "[%s]のRLEデータが壊れています。", "[%s] holds damaged RLE data.")                                    \
  X(InputTooShort, "[%s]のデータが不足しています。(size=%lld,need=%lld)",                                            \
    "[%s] is cut short. (size=%lld,need=%lld)")                                                                      \
  X(BrokenPng, "[%s]のPNGデータが壊れています。", "[%s] holds damaged PNG data.")                                    \
  X(PngNotPalette, "[%s]はパレット形式のPNGではありません。(type=%d)",                                               \
    "[%s] is not a palette PNG. (type=%d)")                                                                          \
  X(ColourCount, "元ファイルの色数は１６色か２５６色のみ有効です。(colors=%d)",                                      \
    "only 16- and 256-colour pictures can be read. (colors=%d)")                                                     \
  X(PngNotBuilt, "[%s]を読むにはPNG対応のビルドが必要です。",                                                        \
    "[%s] needs a build with PNG support.")                                                                          \
  X(CellTableAlloc, "セル領域の確保に失敗しました。処理を中止します。(size=%lld)",                                   \
    "no memory for the cell table; stopped. (size=%lld)")                                                            \
  X(ReferenceRead, "参照セルファイルの読み込みに失敗しました。\n(%s)",                                               \
    "the cell file could not be read.\n(%s)")                                                                        \
  X(CellFileIsPicture, "[%s]は画像ファイルです。セルファイルではありません。",                                       \
    "[%s] is a picture, not a cell file")                                                                            \
  X(NoInputName, "ファイル名が指定されていません。処理を中止します。",                                               \
    "no input picture given; stopped.")                                                                              \
  X(NoInputGiven, "入力ファイルが指定されていません\n", "no input picture given\n")                                  \
  X(NoCellFileName, "参照セルファイル名を指定してください。", "name the cell file to read.")                         \
  X(FlipNarrowEntries, "フリップ有効時、8bitのレイアウトは作成できません。",                                         \
    "flips need 16-bit layout entries.")                                                                             \
  X(FlipNoMerge, "フリップと無圧縮の同時指定はできません。",                                                         \
    "flips cannot be combined with no merging.")                                                                     \
  X(BankNarrowEntries, "パレットバンク設定時は、8bitのレイアウトを指定できません。",                                 \
    "a palette bank needs 16-bit layout entries.")                                                                   \
  X(GroupNotMultiple, "グループサイズの値がセルの大きさで割り切れません。",                                          \
    "the group size is not a multiple of the cell size.")                                                            \
  X(InputRead, "[%s]の読み込みに失敗しました。", "[%s] could not be read.")                                          \
  X(BmpUnsupported, "[%s]は対応していないBMP形式です。(header=%d)",                                                  \
    "[%s] is a BMP form that cannot be read. (header=%d)")                                                           \
  X(BmpCompressed, "[%s]は圧縮されたBMPです。非圧縮のBMPのみ有効です。(compression=%u)",                             \
    "[%s] is a compressed BMP; only uncompressed BMPs can be read. (compression=%u)")                                \
  X(RegionOutside, "対象範囲が元データのサイズを越えています(%d,%d(%dx%d))\n",                                       \
    "the region reaches past the picture (%d,%d(%dx%d))\n")                                                          \
  X(ImageEmpty, "元ファイルの幅または高さが0です。", "the picture's width or height is 0.")                          \
  X(BankNeeds256, "パレットバンクモードは２５６色のみ有効です。",                                                    \
    "the bank mode needs a 256-colour picture.")                                                                     \
  X(ReferenceBlankFirst, "[/CR]と[/0]を同時に指定することはできません",                                              \
    "[/CR] and [/0] cannot be given together")                                                                       \
  X(ReferenceNoMerge, "[/CR]と[/CZ]を同時に設定することはできません",                                                \
    "[/CR] and [/CZ] cannot be given together")                                                                      \
  X(AppendBlankFirst, "[/CA]と[/0]を同時に指定することはできません",                                                 \
    "[/CA] and [/0] cannot be given together")                                                                       \
  X(AppendSize, "%sのサイズ取得に失敗しました。", "the size of %s could not be read.")                               \
  X(AppendRead, "追加セルファイルの読み込みに失敗しました。\n(%s)",                                                  \
    "the cell file to append to could not be read.\n(%s)")                                                           \
  X(FileEmpty, "ファイルが空です", "the file is empty")                                                              \
  X(OddCellWidth, "１６色セルの幅は偶数で指定してください。(cell=%dx%d)",                                            \
    "16-colour cells need an even width. (cell=%dx%d)")                                                              \
  X(CellTooLarge, "セルが大きすぎます。(cell=%dx%d、%d画素まで)",                                                    \
    "the cell is too large. (cell=%dx%d, at most %d pixels)")                                                        \
  X(LayoutAlloc, "レイアウトバッファの取得に失敗しました。処理を中止します。(reqsz=%lld)",                           \
    "no memory for the layout; stopped. (reqsz=%lld)")                                                               \
  X(Converting, "\nセル分割実行開始…", "\nconverting...")                                                            \
  X(ConvertFailed, "セルデータ生成に失敗しました。(%d)\n", "the cells could not be made. (%d)\n")                    \
  X(ConvertOutOfMemory, "セルデータ生成に失敗しました。メモリが足りません。\n",                                      \
    "the cells could not be made: out of memory.\n")                                                                 \
  X(TooManyCells, "256個以上のセルが存在します。(%d)\n",                                                             \
    "256 or more cells do not fit 8-bit entries. (%d)\n")                                                            \
  X(OffsetPast255, "追加値により、256番以上のデータが発生しました。\n",                                              \
    "the offset makes entries of 256 or more.\n")                                                                    \
  X(IndexPast1023, "警告:セル番号と追加値の和が1024以上のエントリがあります。(max=%d)\n",                            \
    "warning: some entries hold a cell number plus offset of 1024 or more. (max=%d)\n")                              \
  X(NoMatchingCell, "一致セルが存在しません。(%d,%d)\n",                                                             \
    "no cell of the cell file matches the cell at (%d,%d).\n")                                                       \
  X(LayoutWriteFailed, "レイアウトの出力に失敗しました。\n(%s)",                                                     \
    "the layout could not be written.\n(%s)")                                                                        \
  X(LayoutSourceWriteFailed, "レイアウトソースの出力に失敗しました。\n(%s)",                                         \
    "the layout source could not be written.\n(%s)")                                                                 \
  X(CellWriteFailed, "セルデータの出力に失敗しました。\n(%d:%s)",                                                    \
    "the cell table could not be written.\n(%d:%s)")                                                                 \
  X(CellWriteNamed, "セルデータの出力に失敗しました。\n(%s)",                                                        \
    "the cell table could not be written.\n(%s)")                                                                    \
  X(SheetStarting, "セルシートのビットマップを作成します(items=%d)｡\n",                                              \
    "drawing the cell sheet (items=%d).\n")                                                                          \
  X(SheetFailed, "セルシートのビットマップ化に失敗しました。\n",                                                     \
    "the cell sheet could not be written.\n")                                                                        \
  X(CellSourceWriteFailed, "セルソースの出力に失敗しました。\n(%s)",                                                 \
    "the cell source could not be written.\n(%s)")                                                                   \
  X(PaletteAlloc, "パレットバッファの取得に失敗しました。(reqsize=%d)",                                              \
    "no memory for the palette. (reqsize=%d)")                                                                       \
  X(PaletteWriteFailed, "パレットファイルの出力に失敗しました。\n(%s)",                                              \
    "the palette could not be written.\n(%s)")                                                                       \
  X(PaletteSourceWriteFailed, "パレットファイル(ソース)の出力に失敗しました。\n(%s)",                                \
    "the palette source could not be written.\n(%s)")                                                                \
  X(ConfirmReplace, "%sを上書きしますか？(Y/[else])", "replace %s? (Y/[else])")                                      \
  X(ConfirmReplaceSource, "%sを上書きしますか？(Y/[N])", "replace %s? (Y/[N])")                                      \
  X(Banner, "** %s version %s **\n", "** %s version %s **\n")                                                        \
  X(VersionLine, "%s %s\n", "%s %s\n")                                                                               \
  X(EchoInputSize, " %dx%d(%lldcolors)\n", " %dx%d(%lldcolors)\n")                                                   \
  X(EchoInputByColour, " %dx%d(色から読み込み)\n", " %dx%d(read by its colours)\n")                                  \
  X(EchoCellCount, " %ditems", " %ditems")                                                                           \
  X(EchoWideEntries, "16bit", "16bit")                                                                               \
  X(EchoNarrowEntries, "8bit", "8bit")                                                                               \
  X(EchoHeader, "+header", "+header")                                                                                \
  X(EchoCellSize, " cell=%dx%d", " cell=%dx%d")                                                                      \
  X(EchoGroupSize, " group=%dx%d", " group=%dx%d")                                                                   \
  X(EchoBlankFirst, " #0-blank", " #0-blank")                                                                        \
  X(EchoInputLabel, "入力ファイル     : ", "input file       : ")                                                    \
  X(EchoSourceBits, "データサイズ     : %dbit\n", "element size     : %dbit\n")                                      \
  X(EchoReferenceLabel, "参照セルファイル : ", "reference cells  : ")                                                \
  X(EchoAppendLabel, "追加セルファイル : ", "appended cells   : ")                                                   \
  X(EchoNewCellLabel, "新規セルファイル : ", "new cell file    : ")                                                  \
  X(EchoLayoutLabel, "出力レイアウト   : ", "layout           : ")                                                   \
  X(EchoPaletteLabel, "出力パレット     : ", "palette          : ")                                                  \
  X(EchoCellSourceLabel, "セルソース       : ", "cell source      : ")                                               \
  X(EchoLayoutSourceLabel, "レイアウトソース : ", "layout source    : ")                                             \
  X(EchoPaletteSourceLabel, "パレットソース   : ", "palette source   : ")                                            \
  X(EchoBlackZero, " (pal#0→(00,00,00))", " (pal#0->(00,00,00))")                                                    \
  X(SummaryDone, "実行終了\n", "finished\n")                                                                         \
  X(SummaryRegion, "\t対象範囲         : (%d,%d)-(%lld,%lld) size:%dx%d\n",                                          \
    "\tregion           : (%d,%d)-(%lld,%lld) size:%dx%d\n")                                                         \
  X(SummaryCellSize, "\t１セルのサイズ   : %dx%d , group = %dx%d\n",                                                 \
    "\tcell size        : %dx%d , group = %dx%d\n")                                                                  \
  X(SummaryCellHeader, "\tセルヘッダ情報   : ", "\tcell header      : ")                                             \
  X(SummaryNone, "なし", "none")                                                                                     \
  X(SummaryCells, "\tセル数           : %5d 個    (%dx%d = %lld bytes)\n",                                           \
    "\tcells            : %5d       (%dx%d = %lld bytes)\n")                                                         \
  X(SummaryAddedLabel, "\t追加セル数       : ", "\tcells added      : ")                                             \
  X(SummaryNoneAdded, "追加セルはありません\n", "no new cells\n")                                                    \
  X(SummaryAdded, "%5d 個    (+%lld bytes)\n", "%5d       (+%lld bytes)\n")                                          \
  X(SummaryLayoutSize, "\tレイアウトサイズ : %5d bytes ((%dx%d",                                                     \
    "\tlayout size      : %5d bytes ((%dx%d")                                                                        \
  X(ModeBlankFirst, "#0 blank mode", "#0 blank mode")                                                                \
  X(ModeNoMerge, "No compress mode", "no merging")                                                                   \
  X(ModeFlipVertical, "H-flip", "upside-down flips")                                                                 \
  X(ModeFlipHorizontal, "V-flip", "left-right flips")                                                                \
  X(ModeFlipBoth, "VH-flip", "all flips")                                                                            \
  X(HelpLayout, "レイアウトを出力", "write the layout")                                                              \
  X(HelpPalette, "パレットを出力", "write the palette")                                                              \
  X(HelpCellSource, "セルデータをソースファイルとして出力", "write the cell table as source text")                   \
  X(HelpLayoutSource, "レイアウトをソースファイルとして出力", "write the layout as source text")                     \
  X(HelpPaletteSource, "パレットをソースファイルとして出力", "write the palette as source text")                     \
  X(HelpSheet, "セルデータをビットマップでも出力", "also draw the cells into a BMP sheet")                           \
  X(HelpDefaultName, "、省略時は 入力名%s", ", default: input name%s")                                               \
  X(HelpDefaultNameAlone, "省略時は 入力名%s", "default: input name%s")                                              \
  X(HelpCells, "新規作成するセルファイル (/CN、指定がなければ 入力名.cel)",                                          \
    "the new cell file (/CN, default: input name.cel)")                                                              \
  X(HelpReference, "参照するセルファイル (/CR、.bmp不可)",                                                           \
    "the cell file to use as a fixed reference (/CR, not a .bmp)")                                                   \
  X(HelpAppend, "追記するセルファイル (/CA、.bmp不可)",                                                              \
    "the cell file to append new cells to (/CA, not a .bmp)")                                                        \
  X(HelpBlankFirst, "最初のセルデータは空白を定義 (/C0)", "cell 0 of a new table is blank (/C0)")                    \
  X(HelpNoMerge, "セル圧縮しない(=同一パターンをまとめない) (/CZ)",                                                  \
    "no merging: every position gets its own cell (/CZ)")                                                            \
  X(HelpBanks,                                                                                                       \
    "１６色１６バンクモード(２５６色.bmpのみ) low:色の下位4bit (/CP、省略時)、"            \
    "cell:バンクもセルごとに、group:グループごとに",                                                                 \
    "16-colour banks, 256-colour pictures only; low: the low 4 bits of each colour (/CP, "                           \
    "the default), cell: each cell's bank from its colours too, group: one bank a group")                            \
  X(ExpectsBanks, "low、cell または group", "low, cell or group")                                                    \
  X(HelpFlip, "フリップの有無 なし/縦/横/縦横 (/V0～/V3)",                                                           \
    "mirrored cells that match: none/upside down/left-right/both (/V0 to /V3)")                                      \
  X(HelpCell, "１セルのサイズ (/DC、初期値 8x8)", "the cell size (/DC, default 8x8)")                                \
  X(HelpGroup, "１グループのサイズ (/DG、初期値 セルのサイズ)",                                                      \
    "the group size (/DG, default the cell size)")                                                                   \
  X(HelpRegion, "対象範囲の指定 (/Z)", "the region converted (/Z)")                                                  \
  X(HelpOffset, "レイアウト出力時、Nを追加した値を書き込む (/LO)",                                                   \
    "add N to every layout entry (/LO)")                                                                             \
  X(HelpBank, "レイアウト出力時、パレットバンクを設定 (/LP)",                                                        \
    "the palette bank of every layout entry (/LP)")                                                                  \
  X(HelpEntryBits, "レイアウト１つあたりのサイズ (/LW0:8bit,/LW1:16bit、初期値 16)",                                 \
    "bits of one layout entry (/LW0:8bit,/LW1:16bit, default 16)")                                                   \
  X(HelpHeader, "レイアウトにヘッダをつける (/LH1、初期値)",                                                         \
    "the layout gets its 16-byte header (/LH1, default)")                                                            \
  X(HelpNoHeader, "レイアウトにヘッダをつけない (/LH0)", "the layout without header (/LH0)")                         \
  X(HelpBlackZero, "パレット０番を黒に置き換える (/P0)", "write palette entry 0 as black (/P0)")                     \
  X(HelpSourceBits, "ソース出力時、データビット数 (/B0:8bit,/B1:16bit、初期値 16)",                                  \
    "bits of one source text element (/B0:8bit,/B1:16bit, default 16)")                                              \
  X(HelpQuiet, "ログ出力の抑制 (/N)", "print no settings or summary (/N)")                                           \
  X(HelpConfirm, "上書き確認を行う (/O)", "ask before replacing a file (/O)")                                        \
  X(HelpLang, "表示の言語 (初期値はロケールから)",                                                                   \
    "the language of the messages (default from the locale)")                                                        \
  X(HelpHelp, "この説明を表示して終了", "show this text and exit")                                                   \
  X(HelpVersion, "バージョンを表示して終了", "show the version and exit")                                            \
  X(ExpectsFile, "ファイル名", "a file name")                                                                        \
  X(ExpectsSize, "幅x高さ、それぞれ1～2147483647", "WxH, each 1 to 2147483647")                                      \
  X(ExpectsBits, "8 または 16", "8 or 16")                                                                           \
  X(ExpectsFlip, "none, v, h, both のいずれか", "one of none, v, h, both")                                           \
  X(ExpectsRegion, "X,Y,幅,高さ、X,Yは0～2147483647、幅,高さは1～2147483647",                                        \
    "X,Y,W,H with X,Y 0 to 2147483647 and W,H 1 to 2147483647")                                                      \
  X(ExpectsOffset, "0～2147483647", "0 to 2147483647")                                                               \
  X(ExpectsBank, "0～15", "0 to 15")                                                                                 \
  X(ExpectsLanguage, "en または ja", "en or ja")                                                                     \
  X(UnknownOption, "不明なオプションが指定されました [%s]\n", "unknown option [%s]\n")                               \
  X(BadOptionValue, "%s のパラメーターが不正です [%s=%s] (%s)\n",                                                    \
    "%s has a bad value [%s=%s] (%s)\n")                                                                             \
  X(MissingOptionValue, "%s のパラメーターがありません (%s)\n", "%s needs a value (%s)\n")                           \
  X(UnexpectedOptionValue, "%s はパラメーターを取りません [%s=%s]\n",                                                \
    "%s takes no value [%s=%s]\n")                                                                                   \
  X(ResponseFileUnread, "ファイル一覧を読めません [%s]\n",                                                           \
    "cannot read the list of pictures [%s]\n")                                                                       \
  X(InPicture, "%s: %s", "%s: %s")                                                                                   \
  X(PictureSummary, "%s: 新しいセル %d、レイアウト %d×%d セル\n",                                                    \
    "%s: %d new cells, layout %dx%d cells\n")                                                                        \
  X(RunTotals, "セル %d、バンク %d (下限 %d)\n",                                                                     \
    "%d cells in the table, %d banks (at least %d)\n")                                                               \
  X(OneNameSeveralPictures,                                                                                          \
    "%s に名前を付けると画像ごとに出力できません (--output-dir を使ってください)\n",                                 \
    "%s=FILE cannot name one file for several pictures (use --output-dir)\n")                                        \
  X(SaveIndexedOnePicture, "--save-indexed は画像1つのときだけ使えます\n",                                           \
    "--save-indexed takes one picture\n")                                                                            \
  X(HelpOutputDir, "画像ごとの出力をこのフォルダに置く",                                                             \
    "put each picture's outputs into this folder")                                                                   \
  X(HelpJobs, "画像を並行して読む数 (省略時はコア数)",                                                               \
    "pictures read at once (default: the cores)")                                                                    \
  X(ExpectsJobs, "1 から 1024", "1 to 1024")                                                                         \
  X(PosixUsageLine, " usage : quarvel [オプション] 入力ファイル\n",                                                  \
    " usage : quarvel [options] INPUT\n")                                                                            \
  X(PosixUsageSlashLine, "         quarvel /command[parameter] /command[parameter]…\n",                              \
    "         quarvel /command[parameter] /command[parameter]...\n")                                                 \
  X(PosixUsageValues,                                                                                                \
    "  値をとるオプションは --opt=値 と --opt 値 のどちらでも指定可\n  ([=FILE] は "          \
    "--opt=FILE のみ)\n",                                                                                            \
    "  a value goes as --opt=VALUE or --opt VALUE ([=FILE] only as --opt=FILE)\n")                                   \
  X(PosixUsageDashes, "  -- 以降の引数はすべて入力ファイル名として扱う\n",                                           \
    "  every argument after -- is the input picture's name\n")                                                       \
  X(PosixUsageSlashFirst,                                                                                            \
    "  最初の引数が / で始まるときは /コマンド形式で読む(引数なしで一覧を表示)\n",                                   \
    "  a first argument beginning with / reads as /commands (no arguments lists them)\n")                            \
  X(PosixUsageAbsolute,                                                                                              \
    "  / で始まる入力ファイル名(絶対パス)は -- かほかのオプションの後に書く\n",                                      \
    "  an input beginning with / (an absolute path) goes after -- or another option\n")                              \
  X(PosixUsageExit, "  終了ステータス : 0 正常終了、1 失敗、2 コマンドラインの誤り\n",                               \
    "  exit status : 0 done, 1 failed, 2 malformed command line\n")                                                  \
  X(UsageDefaultsLabel, "  初期値 : ", "  defaults : ")                                                              \
  X(UsageDefaults, "cell:8*8　header:enable　layout:16bit　palette:disable　src:16bit\n",                            \
    "cell:8*8 header:enable layout:16bit palette:disable src:16bit\n")                                               \
  X(SlashBadParameter, "%s のパラメーターが不正です [%s%s]\n", "%s has a bad parameter [%s%s]\n")                    \
  X(SlashUnknownCommand, "不明なコマンドが指定されました [/%s]\n", "unknown command [/%s]\n")                        \
  X(SlashFileFirstHint,                                                                                              \
    "[%s]はファイルです。/ で始まる入力ファイル名はオプションの後に書くか -- "        \
    "の後に書いてください (quarvel [オプション] -- %s)\n",                                                           \
    "[%s] is a file: write an input name beginning with / after the options or after -- (quarvel "                   \
    "[options] -- %s)\n")                                                                                            \
  X(SlashUsageLine, " usage : quarvel /command[parameter] /command[parameter]…\n",                                   \
    " usage : quarvel /command[parameter] /command[parameter]...\n")                                                 \
  X(SlashUsageF, "\t/Ffilename    : 対象ファイル指定\n", "\t/Ffilename    : the input picture\n")                    \
  X(SlashUsageCN, "\t/CN(filename) : 新規作成するセルシートのファイル名。ファイル名は省略可\n",                      \
    "\t/CN(filename) : the new cell file; the name may be left out\n")                                               \
  X(SlashUsageCR, "\t/CRfilename   : 参照するセルシート指定(.bmp不可)\n",                                            \
    "\t/CRfilename   : the reference cell file (not a .bmp)\n")                                                      \
  X(SlashUsageCA, "\t/CAfilename   : 追記するセルシート指定(.bmp不可)\n",                                            \
    "\t/CAfilename   : the cell file to append to (not a .bmp)\n")                                                   \
  X(SlashUsageLB, "\t/LB(filename) : 出力するレイアウトのファイル名。ファイル名は省略可\n",                          \
    "\t/LB(filename) : the layout file; the name may be left out\n")                                                 \
  X(SlashUsagePB, "\t/PB(filename) : 出力するパレットのファイル名。ファイル名は省略可\n",                            \
    "\t/PB(filename) : the palette file; the name may be left out\n")                                                \
  X(SlashUsageC0, "\t/C0           : 最初のセルデータは空白を定義\n",                                                \
    "\t/C0           : cell 0 is blank\n")                                                                           \
  X(SlashUsageCZ, "\t/CZ           : セル圧縮しない(=同一パターンをまとめない)\n",                                   \
    "\t/CZ           : no merging of identical cells\n")                                                             \
  X(SlashUsageCG, "\t/CG           : セルデータをビットマップでも出力\n",                                            \
    "\t/CG           : also draw the cells into a BMP\n")                                                            \
  X(SlashUsageCP, "\t/CP           : １６色１６バンクモード(２５６色.bmpのみ)\n",                                    \
    "\t/CP           : 16-colour 16-bank mode (256-colour .bmp only)\n")                                             \
  X(SlashUsageLH, "\t/LHx          : レイアウトにヘッダをつけるか(/LH0:なし,/LH1:あり)\n",                           \
    "\t/LHx          : layout header (/LH0:none,/LH1:present)\n")                                                    \
  X(SlashUsageLW, "\t/LWx          : レイアウト１つあたりのサイズ(/LW0:8bit,/LW1:16bit)\n",                          \
    "\t/LWx          : size of one layout entry (/LW0:8bit,/LW1:16bit)\n")                                           \
  X(SlashUsageLO, "\t/LOnn         : レイアウト出力時、nnを追加した値を書き込む\n",                                  \
    "\t/LOnn         : add nn to every layout entry\n")                                                              \
  X(SlashUsageLP, "\t/LPnn         : レイアウト出力時、パレットバンクを設定\n",                                      \
    "\t/LPnn         : palette bank of the layout entries\n")                                                        \
  X(SlashUsageP0, "\t/P0           : パレット０番を黒に置き換える\n",                                                \
    "\t/P0           : palette entry 0 as black\n")                                                                  \
  X(SlashUsageDC, "\t/DCxxx-yyy    : １セルのサイズ\n", "\t/DCxxx-yyy    : size of one cell\n")                      \
  X(SlashUsageDG, "\t/DGxxx-yyy    : １グループのサイズ\n",                                                          \
    "\t/DGxxx-yyy    : size of one group\n")                                                                         \
  X(SlashUsageZ, "\t/Zx0-y0-xd-yd : 対象範囲の指定\n", "\t/Zx0-y0-xd-yd : the region converted\n")                   \
  X(SlashUsageV, "\t/Vn           : フリップの有無(/V0:なし,/V1:縦,/V2:横,/V3:縦横)\n",                              \
    "\t/Vn           : flips (/V0:none,/V1:vertical,/V2:horizontal,/V3:both)\n")                                     \
  X(SlashUsageN, "\t/N            : ログ出力の抑制\n",                                                               \
    "\t/N            : no progress or report text\n")                                                                \
  X(SlashUsageO, "\t/O            : 上書き確認を行う\n",                                                             \
    "\t/O            : ask before replacing a file\n")                                                               \
  X(SlashUsageB, "\t/Bn           : ソース出力時、データビット数(/B0:8bit,/B1:16bit)\n",                             \
    "\t/Bn           : source text element bits (/B0:8bit,/B1:16bit)\n")                                             \
  X(SlashUsageCS, "\t/CS(filename) : セルシートをソースファイルとして出力。ファイル名省略可\n",                      \
    "\t/CS(filename) : the cell table as source text; the name may be left out\n")                                   \
  X(SlashUsageLS, "\t/LS(filename) : レイアウトをソースファイルとして出力。ファイル名省略可\n",                      \
    "\t/LS(filename) : the layout as source text; the name may be left out\n")                                       \
  X(SlashUsagePS, "\t/PS(filename) : パレットをソースファイルとして出力。ファイル名省略可\n",                        \
    "\t/PS(filename) : the palette as source text; the name may be left out\n")                                      \
  /* any picture */                                                                                                  \
  X(HelpDepth,                                                                                                       \
    "パレットのない画像の変換先 4:１６色のバンク 8:２５６色 (初期値 4)。--render では" \
    "描き戻すセルのビット数 (省略時はファイルから判断)",                                                             \
    "what a picture without a palette becomes: 4 banks of 16 colours, 8 one of 256 (default 4); "                    \
    "for --render the bits a pixel of the cells (default: what the files tell)")                                     \
  X(ExpectsDepth, "4 または 8", "4 or 8")                                                                            \
  X(HelpMaxBanks, "--depth=4 で使うパレットバンクの上限 (初期値 16)",                                                \
    "the most palette banks --depth=4 may use (default 16)")                                                         \
  X(ExpectsMaxBanks, "1～16", "1 to 16")                                                                             \
  X(HelpTransparent, "この色の画素を透明(各バンクの０番)にする",                                                     \
    "pixels of this colour are transparent (entry 0 of every bank)")                                                 \
  X(ExpectsColour, "16進数6桁の色 RRGGBB", "a colour of six hexadecimal digits, RRGGBB")                             \
  X(HelpPaletteIn, "このパレットファイル(.pal .gpl .act hex PNG)のバンクと色だけを使う",                             \
    "use only the banks and colours of this palette file (.pal, .gpl, .act, hex, PNG)")                              \
  X(HelpPaletteAdd, "このパレットファイルのバンクに色を足して使い、同じ形式で書き戻す",                              \
    "start from this palette file's banks, add colours, write it back in its format")                                \
  X(HelpQuantize, "色が多すぎる画像を拒否せず、バンクと色数に収まるよう減色する",                                    \
    "reduce the colours of a picture that does not fit the banks, instead of refusing it")                           \
  X(HelpDither, "減色のディザ none:なし ordered:組織的 diffusion:誤差拡散 (初期値 none)",                            \
    "dithering of --quantize: none, ordered (Bayer) or diffusion (error diffusion) (default "                        \
    "none)")                                                                                                         \
  X(ExpectsDither, "none, ordered, diffusion のいずれか", "one of none, ordered, diffusion")                         \
  X(ReferenceOwnPalette,                                                                                             \
    "この画像のパレットは変換時に作られるため、"                                                \
    "色番号が参照セルファイルと異なることがあります。\n"                                     \
    "参照セルファイルを作ったときのパレットを --palette-in で指定してください。\n",                                  \
    "this run built its palette from the picture, so its colour numbers need not be the cell\n"                      \
    "file's: give the palette the cell file was made with as --palette-in.\n")                                       \
  X(AnyTooLarge, "[%s]の画像が大きすぎます。(%lldx%lld)",                                                            \
    "[%s]: the picture is too large (%lldx%lld)")                                                                    \
  X(AnyCutShort, "[%s]のデータが不足しています。(size=%lld,need=%lld)",                                              \
    "[%s]: the file is cut short (size=%lld,need=%lld)")                                                             \
  X(AnyBrokenPng, "[%s]のPNGデータが壊れています。", "[%s]: the PNG data is damaged")                                \
  X(AnyBadMasks, "[%s]のビットフィールドが不正です。(mask=%08x)",                                                    \
    "[%s]: a bit-field mask is not usable (mask=%08x)")                                                              \
  X(AnyNotPlainPicture, "画素を読めない画像です。(bits=%d,size=%lld)",                                               \
    "the picture's pixels cannot be read (bits=%d,size=%lld)")                                                       \
  X(AnyCellColours,                                                                                                  \
    "セル(%d,%d)の色数が多すぎます。(colors=%d、透明色以外15色まで)"                            \
    " --depth=8か--quantizeを試してください",                                                                        \
    "cell (%d,%d) has too many colours (colors=%d, at most 15 besides transparent); "                                \
    "try --depth=8 or --quantize")                                                                                   \
  X(AnyTooManyColours, "色数が多すぎます。(colors=%d、透明色以外255色まで)",                                         \
    "the picture has too many colours (colors=%d, at most 255 besides transparent)")                                 \
  X(AnyBanksNeeded,                                                                                                  \
    "パレットバンクが足りません。(必要=%d,下限=%d,上限=%d)"                                      \
    " 大きい--max-banks、--transparent=RRGGBBか--quantizeを試してください",                                          \
    "the colours do not fit the palette banks (needed=%d, lower bound=%d, allowed=%d); "                             \
    "try a larger --max-banks, --transparent=RRGGBB or --quantize")                                                  \
  X(AnyMergedColours, "警告:15bit色にすると他の色と同じになる色があります。(%d色)\n",                                \
    "warning: colours that become the same 15-bit colour as another (%d colours)\n")                                 \
  X(AnyMergedColour, "警告:15bit色にすると他の色と同じになる色があります。(%d色)\n",                                 \
    "warning: a colour becomes the same 15-bit colour as another (%d colour)\n")                                     \
  X(AnyPaletteMissingColour,                                                                                         \
    "セル(%d,%d)の色(%04X)がパレットファイルのどのバンクにもありません。",                                           \
    "cell (%d,%d): colour %04X is in no bank of the palette file")                                                   \
  X(AnyPaletteFileBad, "[%s]はパレットファイルとして読めません。(size=%lld)",                                        \
    "[%s]: not a palette file this run can use (size=%lld)")                                                         \
  X(AnyPaletteReadFailed, "[%s]の読み込みに失敗しました。", "[%s]: could not be read")                               \
  X(AnyPaletteWriteBackFailed, "パレットファイルの書き戻しに失敗しました。\n(%s)",                                   \
    "could not write the grown palette back.\n(%s)")                                                                 \
  /* palette files of other formats */                                                                               \
  X(PalFileRefused, "[%s]はパレットファイルとして読めません。(%s)",                                                  \
    "[%s]: not a palette file: %s")                                                                                  \
  X(PalFileEmpty, "ファイルが空です", "the file is empty")                                                           \
  X(PalFileOddSize, "%lld bytes: 15bitパレットは1色2 bytesです",                                                     \
    "%lld bytes: a 15-bit palette holds 2 bytes a colour")                                                           \
  X(PalFileTooManyColours, "%lld色: 256色までです", "%lld colours: at most 256")                                     \
  X(PalFileNoColours, "色がありません", "no colours")                                                                \
  X(PalFileExpected, "%lld行目: \"%s\"がありません", "line %lld: expected \"%s\"")                                   \
  X(PalFileBadCount, "%lld行目: 色数は1から256です",                                                                 \
    "line %lld: the colour count must be 1 to 256")                                                                  \
  X(PalFileBadRgb, "%lld行目: 赤 緑 青(0から255)がありません",                                                       \
    "line %lld: expected red, green and blue, 0 to 255 each")                                                        \
  X(PalFileJascShort, "%lld行目: %lld色のうち%lld色でファイルが終わっています",                                      \
    "line %lld: of %lld colours the file ends after %lld")                                                           \
  X(PalFileJascExtra, "%lld行目: 指定の%lld色より多くの色があります",                                                \
    "line %lld: more colours than the %lld announced")                                                               \
  X(PalFileBadHex, "%lld行目: rrggbb, #rrggbb, aarrggbb のどの色でもありません",                                     \
    "line %lld: expected a colour as rrggbb, #rrggbb or aarrggbb")                                                   \
  X(PalFileActCount, "ACTの色数が%lldです: 1から256です",                                                            \
    "the ACT colour count is %lld: it must be 1 to 256")                                                             \
  X(PalFileActTransparent, "ACTの透明色番号%lldが色数%lldを超えています",                                            \
    "the ACT transparent index %lld is past its %lld colours")                                                       \
  X(PalFilePngBroken, "PNGとして読めません", "the PNG cannot be read")                                               \
  X(PalFilePngTooLarge, "%lldx%lldのスウォッチは大きすぎます(4194304ピクセルまで)",                                  \
    "a %lld x %lld swatch is too large: at most 4194304 pixels")                                                     \
  X(PalFilePngNotSquares, "%lldx%lldのスウォッチは単色の正方形の並びではありません",                                 \
    "a %lld x %lld swatch is not one-colour squares in one row or in rows of 16")                                    \
  X(PalFileInexact, "警告:[%s]の%d色は15bit色でなく、下位3bitを捨てます。(番号 %s)\n",                               \
    "warning: [%s]: %d colours are not 15-bit colours; low 3 bits dropped (entries %s)\n")                           \
  X(PalFileInexactOne, "警告:[%s]の%d色は15bit色でなく、下位3bitを捨てます。(番号 %s)\n",                            \
    "warning: [%s]: %d colour is not a 15-bit colour; low 3 bits dropped (entry %s)\n")                              \
  X(AnyBanksNeedWideEntries,                                                                                         \
    "パレットのない画像の--depth=4(セルごとのパレットバンク)は16bitのレイアウトのみ有効です。",                      \
    "--depth=4 (a palette bank per cell) works with 16-bit layout entries only.")                                    \
  X(AnyBanksWithOneBank,                                                                                             \
    "パレットのない画像の--depth=4(セルごとのパレットバンク)と--bankは同時に指定できません。",                       \
    "--depth=4 (a palette bank per cell) and --bank (one bank for all) cannot be given together.")                   \
  X(HelpSaveIndexed, "変換した色番号(バンク×16＋色)の画像をPNGで出力",                                               \
    "the picture as indexed (bank x 16 + colour) as a PNG")                                                          \
  X(AnySaveIndexedNeedsEightBits,                                                                                    \
    "--save-indexed は２５６色の画像か、パレットのない画像にのみ有効です。",                                         \
    "--save-indexed works on 256-colour pictures and pictures without a palette only.")                              \
  X(AnySaveIndexedFailed, "インデックス画像の出力に失敗しました。\n(%s)",                                            \
    "could not write the indexed picture.\n(%s)")                                                                    \
  /* file safety */                                                                                                  \
  X(OutputIsInput, "出力ファイル[%s]は入力ファイル[%s]と同じです。",                                                 \
    "output file [%s] is the input file [%s].")                                                                      \
  X(OutputsAreOneFile, "出力ファイル[%s]と[%s]が同じファイルです。",                                                 \
    "output files [%s] and [%s] are the same file.")                                                                 \
  X(OutputNotPlaced, "出力ファイル[%s]を置き換えられませんでした。\n",                                               \
    "output file [%s] could not be put in place.\n")                                                                 \
  X(FolderTakesNoFile, "フォルダ[%s]にファイルを作成できません: %s",                                                 \
    "cannot create a file in folder [%s]: %s")                                                                       \
  X(HelpRecover,                                                                                                     \
    "中断された出力の置き換えをフォルダ内で完了または取り消し、残った一時ファイルを削除して終了",                    \
    "finish or undo the interrupted commits in the folder, remove leftover temporaries, and exit")                   \
  X(RecoverDone,                                                                                                     \
    "%s: 中断された置き換えを%d件完了、%d件取り消し、一時ファイルを%d個削除しました。\n",                            \
    "%s: %d interrupted commit(s) finished, %d undone, %d leftover file(s) removed.\n")                              \
  X(RecoverUnsettled, "%s: 他の実行が使用中のため、中断された置き換え%d件を残しました。\n",                          \
    "%s: %d interrupted commit(s) left: another run is using their folders.\n")                                      \
  X(RecoverNoFolder, "フォルダ[%s]を開けません。\n", "cannot open the folder [%s].\n")                               \
  X(TopDownRunLength, "[%s]は上から下へのRLE圧縮BMPです。RLEは下から上の形式のみ有効です。",                         \
    "[%s] is a top-down run-length BMP: run-length pictures must be bottom-up.")                                     \
  X(NegativeSize, "[%s]の幅または高さが負の値です。(%dx%d)",                                                         \
    "[%s] has a negative width or height. (%dx%d)")                                                                  \
  /* render */                                                                                                       \
  X(RenderHelpRender,                                                                                                \
    "セル・レイアウト・パレットから画像を描き戻す (--cells --layout --palette -o)",                                  \
    "draw a picture back from cells, layout and palette (--cells --layout --palette -o)")                            \
  X(RenderHelpMap, "描き戻すマップのセル数 (省略時はレイアウトのヘッダから)",                                        \
    "map size in cells for --render (default: the layout's header)")                                                 \
  X(RenderHelpOutput, "描き戻した画像の出力先 (.bmp ならBMP、それ以外はPNG)",                                        \
    "picture --render writes (.bmp: BMP, anything else: PNG)")                                                       \
  X(RenderHelpVerify, "変換後、レイアウトを描き戻して元の画像と照合する",                                            \
    "after converting, draw the layout back and compare it with the picture")                                        \
  X(RenderExpectsSize, "幅x高さ、それぞれ1～65535", "WxH, each 1 to 65535")                                          \
  X(RenderNeedsFile, "--render には %s=ファイル名 が必要です。\n", "--render needs %s=FILE.\n")                      \
  X(RenderTakesNoInput, "--render は入力画像を取りません [%s]\n",                                                    \
    "--render takes no input picture [%s]\n")                                                                        \
  X(RenderInputDamaged, "[%s]の圧縮データが壊れています。",                                                          \
    "[%s]: its compressed data is damaged.")                                                                         \
  X(RenderCannotRead, "[%s]が読み込めません。\n", "cannot read [%s].\n")                                             \
  X(RenderEmptyPalette, "パレットファイル[%s]に色がありません。\n",                                                  \
    "the palette file [%s] holds no colour.\n")                                                                      \
  X(RenderNoMapSize, "マップのサイズが不明です。--map=幅x高さ (セル数) を指定してください。\n",                      \
    "the map size is not known: give --map=WxH (in cells).\n")                                                       \
  X(RenderMetatilesNeedMap,                                                                                          \
    "--metatilesの描画には--map=幅x高さ (セル数) が必要です: "                                       \
    "ブロックマップはサイズを持ちません。\n",                                                                        \
    "drawing --metatiles needs --map=WxH (in cells): a block map does not record its size.\n")                       \
  X(RenderMetatilesNotWhole, "--map=%dx%dは%dx%dセルのブロックで割り切れません。\n",                                 \
    "--map=%dx%d is not whole blocks of %dx%d cells.\n")                                                             \
  X(RenderBlockMapShort,                                                                                             \
    "[%s]のブロック番号は%lld個です: %dx%dブロックのマップには%lld個必要です。\n",                                   \
    "[%s] holds %lld block numbers; a map of %dx%d blocks needs %lld.\n")                                            \
  X(RenderBlockPastTable, "[%s]がブロック%lldを指していますが、[%s]のブロックは%lld個です。\n",                      \
    "[%s] names block %lld, but [%s] holds %lld blocks.\n")                                                          \
  X(RenderHeaderDisagrees,                                                                                           \
    "警告:レイアウトのヘッダのサイズ(%dx%d)が指定のサイズ(%dx%d)と合いません。\n",                                   \
    "warning: the layout's header says %dx%d cells, not the %dx%d given.\n")                                         \
  X(RenderBadGeometry,                                                                                               \
    "セルとグループのサイズが合いません(グループはセルの整数倍、4bitセルの幅は偶数)。\n",                            \
    "the cell and group sizes do not fit (groups whole cells, 4-bit cells of even width).\n")                        \
  X(RenderTooLarge, "描き戻す画像が大きすぎます。(%dx%dセル)\n",                                                     \
    "the picture drawn back is too large (%dx%d cells).\n")                                                          \
  X(RenderLayoutShort, "レイアウトのエントリが足りません。(%lld/%lld)\n",                                            \
    "the layout holds too few entries (%lld of %lld).\n")                                                            \
  X(RenderOutOfMemory, "メモリが足りません。\n", "out of memory.\n")                                                 \
  X(RenderNoPng, "このビルドはPNGを書き出せません(libpngなし)。出力名を .bmp にしてください。\n",                    \
    "this build cannot write PNG (no libpng): name the output .bmp.\n")                                              \
  X(RenderEncodeFailed, "[%s]の画像データを作れませんでした。\n",                                                    \
    "could not encode the picture for [%s].\n")                                                                      \
  X(RenderWriteFailed, "[%s]が書き込めませんでした。\n", "could not write [%s].\n")                                  \
  X(RenderExtraEntries, "警告:エントリ%lld個はマップの%lldセルより多くあります(--mapを確認)。\n",                    \
    "warning: the layout holds %lld entries, more than the map's %lld cells: check --map.\n")                        \
  X(RenderMissingCells,                                                                                              \
    "警告:セルのないエントリが%lld個あります(最初はセル位置%d,%d)。市松模様で描きました。\n",                        \
    "warning: %lld entries name no cell of the table (the first at cell %d,%d); drawn as a "                         \
    "checkerboard.\n")                                                                                               \
  X(RenderIncomplete, "描き戻しましたが、セルのないエントリがあります。\n",                                          \
    "drawn, but some entries name no cell.\n")                                                                       \
  X(RenderDepthGiven, "セル             : %dbit (--depth)\n",                                                        \
    "cells            : %d-bit (--depth)\n")                                                                         \
  X(RenderDepthPaletteBanks, "セル             : 4bit (パレットは%d色、16色のバンク単位)\n",                         \
    "cells            : 4-bit (a palette of %d colours, in banks of 16)\n")                                          \
  X(RenderDepthTableSize,                                                                                            \
    "セル             : 4bit (セルファイル%lldバイトとエントリが4bitセルにのみ合う)\n",                              \
    "cells            : 4-bit (the %lld-byte cell table and the entries fit 4-bit cells only)\n")                    \
  X(RenderDepthEntryBanks, "セル             : 4bit (エントリにパレットバンクがある)\n",                             \
    "cells            : 4-bit (entries carry palette banks)\n")                                                      \
  X(RenderDepthEightBit, "セル             : 8bit (4bitセルを示すものがない。--depth=4 で変更)\n",                   \
    "cells            : 8-bit (nothing says 4-bit cells; --depth=4 to say so)\n")                                    \
  X(RenderDone, "%dx%dの画像を[%s]に書き出しました。\n", "wrote the %dx%d picture to [%s].\n")                       \
  X(RenderNoObjectTable, "[%s]はオブジェクト表ではありません(長さ・オフセット・形が合わない)。\n",                   \
    "[%s] is no object table (its counts, offsets or shapes do not fit).\n")                                         \
  X(RenderMapNotFrames, "--map の幅(%dセル)が%d画素のフレームの整数倍ではありません。\n",                            \
    "the --map width (%d cells) is not a whole number of %d-pixel frames.\n")                                        \
  X(RenderObjectsPastCells,                                                                                          \
    "[%s]のオブジェクトがセルファイル[%s]にないセルを指しています(--offsetを確認)。\n",                              \
    "an object of [%s] names cells the cell table [%s] does not hold: check --offset.\n")                            \
  X(VerifyMismatch, "照合エラー:画素(%d,%d)は%dですが、レイアウトからは%dに描き戻されます。\n",                      \
    "verify: pixel (%d,%d) is %d in the picture but %d drawn back from the layout.\n")                               \
  X(VerifyEntryCannotHold, "照合エラー:エントリにセル%dが入りません。(セル%d個、最大%lld個)\n",                      \
    "verify: the entry cannot hold cell %d; %d cells, at most %lld.\n")                                              \
  X(VerifyEntryCannotHoldOffset,                                                                                     \
    "照合エラー:エントリにセル%d(追加値込みで%d)が入りません。"                             \
    "(セル%d個、追加値%dでは最大%lld個)\n",                                                                          \
    "verify: the entry cannot hold cell %d (%d with the offset); %d cells, with offset %d at "                       \
    "most "                                                                                                          \
    "%lld.\n")                                                                                                       \
  X(VerifyCannotDraw, "照合エラー:レイアウトを描き戻せませんでした。(%s)\n",                                         \
    "verify: the layout could not be drawn back: %s.\n")                                                             \
  X(VerifyCauseGeometry, "セルとグループの大きさが合いません",                                                       \
    "the cell and group sizes do not fit together")                                                                  \
  X(VerifyCauseTooLarge, "画像が大きすぎます", "the picture would be too large")                                     \
  X(VerifyCauseLayoutShort, "レイアウトのエントリが足りません", "the layout has too few entries")                    \
  X(VerifyCauseOutOfMemory, "メモリが足りません", "out of memory")                                                   \
  X(VerifyPassed, "照合:すべての画素が描き戻されました。\n", "verified: every pixel drawn back\n")                   \
  X(VerifyPassedReduced, "照合:減色した画像のすべての画素が描き戻されました。\n",                                    \
    "verified: every pixel of the reduced picture drawn back\n")                                                     \
  /* metatiles */                                                                                                    \
  X(HelpMetatiles, "レイアウトをWxHセルのブロックに分け、ブロック表とブロックマップを作る",                          \
    "cut the layout into blocks of WxH cells: a block table and a block map")                                        \
  X(ExpectsBlockSize, "WxH(セル数、例 2x2)", "WxH in cells, such as 2x2")                                            \
  X(HelpBlockTable, "ブロック表を出力 (--metatiles)", "write the block table (--metatiles)")                         \
  X(HelpBlockMap, "ブロックマップを出力 (--metatiles)", "write the block map (--metatiles)")                         \
  X(HelpBlockTableSource, "ブロック表をソースファイルとして出力 (--metatiles)",                                      \
    "write the block table as source text (--metatiles)")                                                            \
  X(HelpBlockMapSource, "ブロックマップをソースファイルとして出力 (--metatiles)",                                    \
    "write the block map as source text (--metatiles)")                                                              \
  X(EchoBlockTableLabel, "ブロック表       : ", "block table      : ")                                               \
  X(EchoBlockMapLabel, "ブロックマップ   : ", "block map        : ")                                                 \
  X(EchoBlockTableSourceLabel, "ブロック表ソース : ", "blocks source    : ")                                         \
  X(EchoBlockMapSourceLabel, "ブロックMAPソース: ", "block map source : ")                                           \
  X(MetatilesNotWhole,                                                                                               \
    "%dx%dセルのマップは%dx%dセルのブロックで割り切れません。"                                \
    "割り切れるブロックの大きさか、ブロック単位の--regionを指定してください。",                                      \
    "the map of %dx%d cells is not made of whole %dx%d blocks: choose a block size "                                 \
    "that divides it, or a --region of whole blocks.")                                                               \
  X(MetatilesTooMany,                                                                                                \
    "ブロックが多すぎます(%lld種類、%dx%dセル)。"                                                    \
    "ブロックマップで番号をつけられるのは65536個までです。"                                  \
    "より大きなブロックを指定してください。",                                                                        \
    "too many blocks: %lld different blocks of %dx%d cells, and the block map can "                                  \
    "number at most 65536. Try larger blocks.")                                                                      \
  X(MetatilesOutOfMemory, "ブロックを作るメモリが足りません。",                                                      \
    "not enough memory for the blocks.")                                                                             \
  X(BlockTableWriteFailed, "ブロック表の出力に失敗しました。\n(%s)",                                                 \
    "cannot write the block table.\n(%s)")                                                                           \
  X(BlockMapWriteFailed, "ブロックマップの出力に失敗しました。\n(%s)",                                               \
    "cannot write the block map.\n(%s)")                                                                             \
  X(BlockTableSourceWriteFailed, "ブロック表ソースの出力に失敗しました。\n(%s)",                                     \
    "cannot write the block table source.\n(%s)")                                                                    \
  X(BlockMapSourceWriteFailed, "ブロックマップソースの出力に失敗しました。\n(%s)",                                   \
    "cannot write the block map source.\n(%s)")                                                                      \
  /* JSON report */                                                                                                  \
  X(HelpJson, "実行内容をJSONで出力 (- は標準出力)",                                                                 \
    "an account of the run as JSON (-: standard output)")                                                            \
  X(EchoJsonLabel, "JSONレポート     : ", "JSON report      : ")                                                     \
  X(JsonReportWriteFailed, "JSONレポートの出力に失敗しました。\n(%s)",                                               \
    "cannot write the JSON report.\n(%s)")                                                                           \
  X(MetatilesNeeded, "%sには--metatiles=WxHが必要です。", "%s needs --metatiles=WxH.")                               \
  X(MetatilesMade, "ブロック         : %lld種類(%dx%dセル)、マップ%dx%dブロック\n",                                  \
    "blocks           : %lld of %dx%d cells, a map of %dx%d blocks\n")                                               \
  /* standard output and the dry run */                                                                              \
  X(StandardOutputTwice, "標準出力に書けるのは一つだけです。(%sと%s)",                                               \
    "only one output can go to standard output, and both %s and %s ask for it.")                                     \
  X(StandardOutputOneFile,                                                                                           \
    "%sは標準出力に書けません。(二つ以上のファイルを書くか、読み直す出力です)",                                      \
    "%s cannot go to standard output: its output writes more than one file or reads the file "                       \
    "back.")                                                                                                         \
  X(StandardErrorTarget,                                                                                             \
    "%sは標準エラー出力です。ファイル名か、標準出力なら-を指定してください。",                                       \
    "%s is the standard error: name a file, or - for standard output.")                                              \
  X(StandardOutputFailed, "%sを標準出力に書けませんでした。",                                                        \
    "cannot write %s to standard output.")                                                                           \
  X(HelpDryRun, "何も書かずにすべてを行う(確認、変換、--verify、要約)",                                              \
    "do everything but write (checks, conversion, --verify, the summary)")                                           \
  X(DryRunDone, "試行のみ:何も書いていません。\n", "dry run: nothing written\n")                                     \
  /* suggestions */                                                                                                  \
  X(DidYouMean, "%sのことですか？\n", "did you mean %s?\n")                                                          \
  /* palette files, banks, cell limits, blank cells */                                                               \
  X(HelpPaletteFormat,                                                                                               \
    "パレット出力の形式 pal, jasc, gimp, act, hex, png (省略時"                                          \
    "は名前から: .gpl .act .hex .txt .png、ほかは pal)",                                                             \
    "the palette output's format: pal, jasc, gimp, act, hex, png (default: by its nam"                               \
    "e: .gpl, .act, .hex, .txt, .png; else pal)")                                                                    \
  X(ExpectsPaletteFormat, "pal, jasc, gimp, act, hex, png のいずれか",                                               \
    "one of pal, jasc, gimp, act, hex, png")                                                                         \
  X(PaletteFormatNotCompressed,                                                                                      \
    "--compress-paletteは.pal形式のパレットにのみ有効"                                                  \
    "です。([%s]は%s形式)",                                                                                          \
    "--compress-palette works with the .pal format only ([%s] is written as %s)")                                    \
  X(HelpBankBase, "自動パレットのバンクをN番から始める (--max-banksはNから数える、初期値 0)",                        \
    "automatic palettes start at bank N (--max-banks counts from there, default 0)")                                 \
  X(ExpectsBankBase, "0～15", "0 to 15")                                                                             \
  X(HelpPaletteFromZero,                                                                                             \
    "--bank-baseのパレットファイルをバンク0から書く (N番より"                                    \
    "前は黒)",                                                                                                       \
    "with --bank-base, the palette file holds the banks from 0 (those below N black)")                               \
  X(BankBaseTooManyBanks,                                                                                            \
    "--bank-base=%dと--max-banks=%dでは15番のバンクを超えま"                                             \
    "す。(バンク%dからは%dバンクまで)",                                                                              \
    "--bank-base=%d with --max-banks=%d goes past bank 15 (from bank %d, at most %d b"                               \
    "anks)")                                                                                                         \
  X(BankBaseNeedsBanks,                                                                                              \
    "--bank-baseはパレットのない画像を--depth=4で読むとき(自"                                       \
    "動パレット)のみ有効です。",                                                                                     \
    "--bank-base works only with automatic palette banks: a picture read by its colou"                               \
    "rs with --depth=4.")                                                                                            \
  X(HelpMaxCells, "セル数の上限 (超えたら何も書かずに中止)",                                                         \
    "the most cells the table may hold (more: refused, nothing written)")                                            \
  X(ExpectsMaxCells, "1以上のセル数", "a number of cells, 1 or more")                                                \
  X(CellBudgetExceeded, "セルが%d個あります: --max-cellsの%d個までです。",                                           \
    "%d cells, at most %d (--max-cells).")                                                                           \
  X(CellsPastEntries16,                                                                                              \
    "セルが%d個あります: 16bitのエントリで指定できるのは%d個"                                  \
    "までです。\n試せること: --flip=both(反転したセルをまとめる)、小さい--offset、そ"     \
    "のまま受け入れるなら--max-cells=%d。",                                                                          \
    "%d cells, at most %d: 16-bit entries name no more.\ntry --flip=both (mirrored ce"                               \
    "lls merge), a smaller --offset, or --max-cells=%d to take the entries as they ar"                               \
    "e.")                                                                                                            \
  X(CellsPastEntries8,                                                                                               \
    "セルが%d個あります: 8bitのエントリで指定できるのは%d個ま"                                \
    "でです。\n試せること: --entry-bits=16、小さい--offset。",                                                       \
    "%d cells, at most %d: 8-bit entries name no more.\ntry --entry-bits=16 or a smal"                               \
    "ler --offset.")                                                                                                 \
  X(HelpBlank,                                                                                                       \
    "全画素が色0のセルを格納せず、そのエントリはセルNを指す (省略時0: "                 \
    "先頭の空セル)",                                                                                                 \
    "cells all of colour 0 are not stored; their entries name cell N (default 0: the "                               \
    "blank first cell)")                                                                                             \
  X(ExpectsBlank, "0以上のセル番号", "a cell number, 0 or more")                                                     \
  X(BlankPastTable, "--blank=%d: セルは%d個です。セル%d は表の外です。",                                             \
    "--blank=%d: the table holds %d cells, so cell %d is past its end.")                                             \
  X(BlankNotBlank, "--blank=%d: セル%d([%s])は全画素が色0ではありません。",                                          \
    "--blank=%d: cell %d of [%s] is not blank (all colour 0).")                                                      \
  X(BlankWithBlankFirst, "--blank=%dと--blank-first(空セルは0番)は同時に指定できません。",                           \
    "--blank=%d and --blank-first (the blank cell is cell 0) cannot be given together.")                             \
  X(BlankSeveralPictures, "複数の画像で新しいセル表を作るとき、--blankはセル0のみ指定できます。",                    \
    "with several pictures and a new table, --blank names cell 0 only.")                                             \
  /* options that do nothing */                                                                                      \
  X(IdleWithoutRender, "警告:%sは--renderのときだけ使われます。\n",                                                  \
    "warning: %s does nothing without --render\n")                                                                   \
  X(IdleSymbol, "警告:--symbolは--cか--asmのときだけ使われます。\n",                                                 \
    "warning: --symbol does nothing without --c or --asm\n")                                                         \
  X(IdleMaxBanks, "警告:--max-banksはパレットのない画像を--depth=4で読むときだけ使われます。\n",                     \
    "warning: --max-banks does nothing here: it limits the banks of a picture read by its "                          \
    "colours with --depth=4\n")                                                                                      \
  X(IdleDither, "警告:--ditherは--quantizeのときだけ使われます。\n",                                                 \
    "warning: --dither does nothing without --quantize\n")                                                           \
  X(IdleQuantize, "警告:--quantizeは色から読む画像(パレットのない画像など)だけに使われます。\n",                     \
    "warning: --quantize does nothing here: it reduces the colours of a picture read by its "                        \
    "colours\n")

// Each row of the list becomes one enumerator, numbered by its place: Success is 0, WriteDeclined
// 1, HelpCompress 2. A row inserted in the middle renumbers those after it, so refer to messages
// by name and do not store the numbers. Each row but the last ends in a backslash, and notes
// between rows have to be block comments: the backslashes join the list into one line, on which a
// // comment would swallow the rows that follow. The enum is scoped, so short names such as
// Success or Aborted do not clash with names elsewhere.
enum class MessageId : int32_t {
// Keeps the name and drops both texts, but has to accept three arguments because each row passes
// three. A text split over several adjacent literals is still one argument, since no comma stands
// between the pieces, and commas inside the quotes do not count. The comma after `name` separates
// the enumerators.
#define QUARVEL_MESSAGE_ID(name, japanese, english) name,
  // Expands to Success, WriteDeclined, HelpCompress and so on down to the last row; the comma left
  // behind that one is allowed in an enum. Two rows with the same name would define an enumerator
  // twice and stop the build here. The helper macro is undefined straight afterwards, so it does
  // not reach the code that includes this header.
  QUARVEL_MESSAGES(QUARVEL_MESSAGE_ID)
#undef QUARVEL_MESSAGE_ID
};

// One row of the list as data, for code that goes through the messages instead of asking for one
// by id. The three pointers own nothing: what they point to must outlive the entry, as string
// literals do.
struct CatalogueEntry {
  // Identifies the row independently of language; since the enumerators are numbered in row order,
  // its value is also the row's position, counted from 0.
  MessageId id;
  // Stays the same in both languages, unlike the texts, so it suits output that has to name a
  // message itself.
  const char* name;
  // May hold printf conversions, and then the arguments must match them in type as well as in
  // order: %lld needs a long long where %d needs an int, and the compiler cannot check this
  // through a message id. Some texts end in a line break and others do not (Success does, Aborted
  // does not), so whoever prints or joins them has to know which kind it has.
  const char* japanese;
  // Must take the same arguments as the Japanese text. CellInTwoBanks, for example, has four %d in
  // both: the cell's two coordinates, then the two banks. Swapping them in one language for a
  // smoother sentence would print the numbers in the wrong places, with no error to show it.
  const char* english;
};

// The whole catalogue, in the order of its rows.
std::span<const CatalogueEntry> MessageCatalogue();

// The text of `id` in `language`; a literal, so it may serve as a format.
const char* MessageText(Language language, MessageId id);

// The text of `id` in `language` used as a printf format. Outside texts
// (paths, option values) go in as "%s" arguments, never into the format.
std::string FormatMessageText(Language language, MessageId id, ...);

// vsnprintf into a std::string of any length; `args` is left for the caller
// to end.
std::string FormatArgumentList(const char* format, va_list args);
