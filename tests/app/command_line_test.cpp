/*
 * Checks how joined slash commands become a Settings object, what is printed when one is refused,
 * and the usage text. Most of it is a table: a row holds arguments, the expected result and
 * console text, and a function that edits default settings into the expected ones; a single
 * parameterised test parses the row and compares all of that. The cursor steps that numbers,
 * separators, names and quoted errors rest on are then tested alone, with the position they leave
 * behind. Last, the built program is run to tie the parse result to its banner, messages and exit
 * status.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "support/test_support.h"

namespace {

// Every field in one line, so a mismatch shows which field differs.
std::string Describe(const Settings& s) {
  // The table compares settings only through this string, so a field that is not streamed here
  // goes unchecked. When Settings gains a field, add it here as well.
  std::ostringstream o;
  // The bar follows a path with no space between, which makes a trailing blank in a name visible:
  // "a.bmp " gives "input=a.bmp | cellMode", while "a.bmp" gives "input=a.bmp| cellMode". The
  // enums are cast so that they print as plain numbers.
  o << "input=" << s.inputPath << "| cellMode=" << static_cast<int>(s.cellMode)
    << " cell=" << s.cellPath << "| layout=" << s.writeLayout << ':' << s.layoutPath
    << "| layoutSrc=" << s.writeLayoutSource << ':' << s.layoutSourcePath
    << "| cellSrc=" << s.writeCellSource << ':' << s.cellSourcePath << "| pal=" << s.writePalette
    << ':' << s.palettePath << "| palSrc=" << s.writePaletteSource << ':' << s.paletteSourcePath
    << "| sheet=" << s.cellSheetBitmap << " blank0=" << s.blankFirstCell << " noMerge=" << s.noMerge
    << " bank=" << s.bankedCells << " flip=" << static_cast<int>(s.flipMode)
    << " region=" << s.regionX << ',' << s.regionY << ',' << s.regionWidth << ',' << s.regionHeight
    << " cellSize=" << s.cellWidth << 'x' << s.cellHeight << " group=" << s.groupWidth << 'x'
    << s.groupHeight << " wide=" << s.layoutWide << " header=" << s.layoutHeader
    << " offset=" << s.layoutOffset << " bank#=" << s.entryBank << " pal0=" << s.paletteZeroBlack
    << " bits=" << s.sourceBits << " confirm=" << s.confirmOverwrite << " log=" << s.logEnabled;
  return o.str();
}

// One row of the table. Since `set` starts from default settings and names only the differences, a
// row also asserts that the other fields were left at their defaults. `name` becomes part of the
// test's name, so it must be unique and hold only letters, digits and underscores. `set` must not
// be left empty, because the test calls it unconditionally.
struct ParseCase {
  std::string name;
  std::vector<std::string> args;
  SlashLine result;
  std::string printed;                 // the console text of the parse
  std::function<void(Settings&)> set;  // the expected fields, applied to the defaults
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase. Without it a failing row would be shown as a dump of the object's bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// Expects plain defaults. It serves rows that set nothing and also rows whose later command undoes
// an earlier one, such as /V1/V0 or /B0/b1.
const auto kUnchanged = [](Settings&) {};

// The command appears twice, once as the subject and once in the brackets: Bad("/L", "P16") ends
// in "[/LP16]". `quoted` is the text after the command as typed, but the command itself is printed
// in upper case even when it was typed in lower case: /dg0-8 is reported as "[/DG0-8]".
std::string Bad(const std::string& command, const std::string& quoted) {
  return command + " のパラメーターが不正です [" + command + quoted + "]\n";
}
// Here the letter is quoted as typed, not raised to upper case: /q is reported as "[/q]".
std::string Unknown(const std::string& letter) {
  return "不明なコマンドが指定されました [/" + letter + "]\n";
}

// A row's arguments are read as one text, joined with nothing between them, so a command or a name
// may run over the edge of an argument. Text that no slash introduces is skipped without an error,
// which is why "abc" alone is well formed while no text at all is Empty.
const std::vector<ParseCase> kCases = {
    // Nothing to parse, and text outside commands.
    {"NoArguments", {}, SlashLine::Empty, "", kUnchanged},
    {"OnlyEmptyArguments", {"", ""}, SlashLine::Empty, "", kUnchanged},
    {"TextWithoutSlash", {"abc"}, SlashLine::WellFormed, "", kUnchanged},
    {"SlashAlone", {"/"}, SlashLine::WellFormed, "", kUnchanged},
    {"SlashThenSpaces", {"/  "}, SlashLine::WellFormed, "", kUnchanged},
    {"TrailingSlash",
     {"/Fa.bmp/"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) { s.inputPath = "a.bmp"; }},
    {"TextBeforeFirstCommand",
     {"xyz/Fa.bmp"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) { s.inputPath = "a.bmp"; }},

    // Joining and spaces.
    {"SpaceAfterSlashAndBeforeName",
     {"/ F a.bmp"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) { s.inputPath = "a.bmp"; }},
    {"WideSpaceAfterSlash",
     {"/\u3000Fa.bmp"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) { s.inputPath = "a.bmp"; }},
    {"TabBeforeName",
     {"/F\ta.bmp"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) { s.inputPath = "a.bmp"; }},
    {"SpaceInsideOneArgument",
     {"/Fmy pic.bmp"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) { s.inputPath = "my pic.bmp"; }},
    {"TrailingSpaceBelongsToName",
     {"/Fa.bmp /LB"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) {
       // A name runs up to the next slash, so the blank before /LB is part of it. Only blanks in
       // front of a name are dropped.
       s.inputPath = "a.bmp ";
       s.writeLayout = true;
     }},
    {"ArgumentsJoinedWithoutSpaces",
     {"/F", "my", "pic.bmp"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) { s.inputPath = "mypic.bmp"; }},
    {"CommandSplitAcrossArguments",
     {"/", "L", "B", "out.lay"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) {
       // The four arguments join to "/LBout.lay", so the slash, both letters and the name may each
       // arrive separately.
       s.writeLayout = true;
       s.layoutPath = "out.lay";
     }},
    {"MultiByteName",
     {"/F絵 1.bmp"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) { s.inputPath = "絵 1.bmp"; }},
    {"PercentInName",
     {"/F%s%n.bmp"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) { s.inputPath = "%s%n.bmp"; }},

    // Letter case: commands in either case, names keep theirs.
    {"LowerCaseCommands",
     {"/fa.bmp/cnOUT.CEL/lb"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) {
       // Only the command letters ignore case; OUT.CEL must come through as typed. /CN selects the
       // default cell mode, so the path is the only cell field that differs.
       s.inputPath = "a.bmp";
       s.cellPath = "OUT.CEL";
       s.writeLayout = true;
     }},

    // Every file-name command.
    {"EveryNamedOutput",
     {"/Fi.bmp", "/CSc.src", "/LBl.lay", "/LSl.src", "/PBp.pal", "/PSp.src"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) {
       // An output command sets two fields, a request flag and a name, while /F has only a name.
       // The names all differ, so a command that stored its name in another's field would show up.
       s.inputPath = "i.bmp";
       s.writeCellSource = true;
       s.cellSourcePath = "c.src";
       s.writeLayout = true;
       s.layoutPath = "l.lay";
       s.writeLayoutSource = true;
       s.layoutSourcePath = "l.src";
       s.writePalette = true;
       s.palettePath = "p.pal";
       s.writePaletteSource = true;
       s.paletteSourcePath = "p.src";
     }},
    {"OutputsWithoutNames",
     {"/CS/LB/LS/PB/PS"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) {
       // With no name given, the flag alone carries the request and the path keeps its default.
       s.writeCellSource = s.writeLayout = s.writeLayoutSource = true;
       s.writePalette = s.writePaletteSource = true;
     }},
    {"EmptyNameKeepsEarlierName",
     {"/Fa.bmp/F/LBx.lay/LB  "},
     SlashLine::WellFormed,
     "",
     [](Settings& s) {
       // The second /F is followed directly by a slash and the second /LB only by blanks. Both
       // count as no name, and no name leaves the stored path alone instead of clearing it.
       s.inputPath = "a.bmp";
       s.writeLayout = true;
       s.layoutPath = "x.lay";
     }},

    // Switches without parameters, and what the digit ones consume.
    {"PlainSwitches",
     {"/CG/CZ/CP/C0/P0"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) {
       // In the order typed, these set cellSheetBitmap, noMerge, bankedCells, blankFirstCell and
       // paletteZeroBlack. /CP is separate from the bank number, which /LP sets in entryBank.
       s.cellSheetBitmap = s.noMerge = s.bankedCells = true;
       s.blankFirstCell = s.paletteZeroBlack = true;
     }},
    {"P0ThenLB",
     {"/P0/LB"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) {
       // /P0 must stop before the slash. If it took one character more, "LB" would be text outside
       // a command and the layout would silently not be requested.
       s.paletteZeroBlack = true;
       s.writeLayout = true;
     }},
    {"TextAfterC0IsIgnored",
     {"/C0x/lb", "/C0LB"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) {
       // The joined text is "/C0x/lb/C0LB". The layout is requested by "/lb" alone: the "x" and
       // the last "LB" follow a finished /C0 without a slash of their own and are dropped.
       s.blankFirstCell = true;
       s.writeLayout = true;
     }},
    {"LayoutWidthAndHeaderOff",
     {"/LW0/LH0"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) { s.layoutWide = s.layoutHeader = false; }},
    {"LayoutWidthAndHeaderOn", {"/LW0/LH0/lw1/lh1"}, SlashLine::WellFormed, "", kUnchanged},
    {"DigitSwitchConsumesOneDigit",
     {"/LW01"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) { s.layoutWide = false; }},
    {"VAloneIsBoth",
     {"/V"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) { s.flipMode = FlipMode::Both; }},
    {"V0", {"/V1/V0"}, SlashLine::WellFormed, "", kUnchanged},
    {"V1",
     {"/V1"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) { s.flipMode = FlipMode::Vertical; }},
    {"V2",
     {"/v2"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) { s.flipMode = FlipMode::Horizontal; }},
    {"V3", {"/V3"}, SlashLine::WellFormed, "", [](Settings& s) { s.flipMode = FlipMode::Both; }},
    {"V4IsBothAndFourIgnored",
     {"/V4"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) { s.flipMode = FlipMode::Both; }},
    {"VLeavesNextCommand",
     {"/V/LB"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) {
       // The character after V is a slash, not a digit, so it is left in place to start /LB, and
       // the bare /V means both directions.
       s.flipMode = FlipMode::Both;
       s.writeLayout = true;
     }},
    {"NAloneSilences",
     {"/N"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) { s.logEnabled = false; }},
    {"N0Silences", {"/N0"}, SlashLine::WellFormed, "", [](Settings& s) { s.logEnabled = false; }},
    {"NxSilences", {"/Nx"}, SlashLine::WellFormed, "", [](Settings& s) { s.logEnabled = false; }},
    {"N1KeepsLog", {"/N/N1"}, SlashLine::WellFormed, "", kUnchanged},
    {"OAloneAsks",
     {"/O"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) { s.confirmOverwrite = true; }},
    {"OxAsks", {"/Ox"}, SlashLine::WellFormed, "", [](Settings& s) { s.confirmOverwrite = true; }},
    {"O1Asks", {"/O1"}, SlashLine::WellFormed, "", [](Settings& s) { s.confirmOverwrite = true; }},
    {"O0DoesNotAsk", {"/O/O0"}, SlashLine::WellFormed, "", kUnchanged},
    {"B0", {"/B0"}, SlashLine::WellFormed, "", [](Settings& s) { s.sourceBits = 8; }},
    {"B1", {"/B0/b1"}, SlashLine::WellFormed, "", kUnchanged},

    // Numbers and their separators.
    {"OffsetAndBankWithoutDigits", {"/LO/LP"}, SlashLine::WellFormed, "", kUnchanged},
    {"OffsetStopsAtNonDigit",
     {"/LO12abc"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) { s.layoutOffset = 12; }},
    {"OffsetLargest",
     {"/LO2147483647"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) { s.layoutOffset = INT32_MAX; }},
    {"BankFifteen", {"/LP15"}, SlashLine::WellFormed, "", [](Settings& s) { s.entryBank = 15; }},
    {"BankLeadingZeros",
     {"/LP0007"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) { s.entryBank = 7; }},
    {"CellSize",
     {"/DC16-8"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) {
       // Width comes first, then height. The two values differ so that swapping them would be
       // noticed.
       s.cellWidth = 16;
       s.cellHeight = 8;
     }},
    {"CellSizeDashInNextArgument",
     {"/DC16", " -8"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) {
       // Joined, this is "/DC16 -8": after the width, the search for the dash passes over the
       // blank. A blank after the dash is not forgiven, see CellHeightAfterSpaceIsZero.
       s.cellWidth = 16;
       s.cellHeight = 8;
     }},
    {"CellSizeTextBeforeDash",
     {"/dc16x-8"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) {
       // The search for the dash skips any text after the width, not just blanks, so the "x" has
       // no effect.
       s.cellWidth = 16;
       s.cellHeight = 8;
     }},
    {"DashFoundInsideLaterCommand",
     {"/DC16/Fx-8.bmp"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) {
       // The search does not stop at a slash. It takes the dash inside the /F name, reads 8 as the
       // height and leaves ".bmp" as loose text, so /F is never run and inputPath keeps its
       // default. In /DC16/LB there is no dash anywhere, and that is an error.
       s.cellWidth = 16;
       s.cellHeight = 8;
     }},
    {"GroupSize",
     {"/DG32-16"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) {
       // /DG touches only the group size; the cell size stays at its default.
       s.groupWidth = 32;
       s.groupHeight = 16;
     }},
    {"Region",
     {"/Z8-8-16-16"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) {
       // The order is x, y, width, height. The last two are sizes, not the far corner: 8-8-16-16
       // spans 8 to 23 in both directions.
       s.regionX = s.regionY = 8;
       s.regionWidth = s.regionHeight = 16;
     }},
    {"RegionAtOrigin",
     {"/z0-0-1-2"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) {
       // Zero is a valid position, though a zero size is refused (RegionHeightZero). The expected
       // settings leave regionX and regionY alone because 0 is also their default.
       s.regionWidth = 1;
       s.regionHeight = 2;
     }},

    // The last command wins; cellPath is one field for /CN /CR /CA.
    {"LastInputWins",
     {"/Flong.bmp/Fs.bmp"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) { s.inputPath = "s.bmp"; }},
    {"LastReferenceWins",
     {"/CRa.cel/CRb.cel"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) {
       // Mode and path both come from the last /CR; nothing of a.cel remains.
       s.cellMode = CellMode::Reference;
       s.cellPath = "b.cel";
     }},
    {"NewKeepsSharedCellPath",
     {"/CRref.cel/CN"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) { s.cellPath = "ref.cel"; }},
    {"AppendThenReference",
     {"/CAx.cel/CRy.cel"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) {
       // A later command with a name replaces both the mode and the path that /CA had set.
       s.cellMode = CellMode::Reference;
       s.cellPath = "y.cel";
     }},
    {"ReferenceThenAppendKeepsPath",
     {"/CRx.cel/CA"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) {
       // /CA without a name changes the mode only, so the path given to /CR becomes the file to
       // append to. In the same way /CRref.cel/CN goes back to the default mode but still names
       // ref.cel.
       s.cellMode = CellMode::Append;
       s.cellPath = "x.cel";
     }},
    {"LastCellSizeWins",
     {"/DC16-16/DC4-2"},
     SlashLine::WellFormed,
     "",
     [](Settings& s) {
       // A repeated size command overwrites both numbers, even with smaller ones.
       s.cellWidth = 4;
       s.cellHeight = 2;
     }},

    // Unknown commands.
    {"UnknownLetter", {"/A"}, SlashLine::Malformed, Unknown("A"), kUnchanged},
    {"UnknownLetterAsRead", {"/q"}, SlashLine::Malformed, Unknown("q"), kUnchanged},
    {"DoubleSlash", {"//F"}, SlashLine::Malformed, Unknown("/"), kUnchanged},
    {"DigitAsLetter", {"/1"}, SlashLine::Malformed, Unknown("1"), kUnchanged},
    {"PercentAsLetter", {"/%"}, SlashLine::Malformed, Unknown("%"), kUnchanged},

    // Sub-letters, each message quoting up to the next "/".
    {"CAtEnd", {"/C"}, SlashLine::Malformed, Bad("/C", ""), kUnchanged},
    {"CUnknown", {"/CX12/Fa.bmp"}, SlashLine::Malformed, Bad("/C", "X12"), kUnchanged},
    {"CSubLetterAfterSpace", {"/C N"}, SlashLine::Malformed, Bad("/C", " N"), kUnchanged},
    {"CPercentPrintedLiterally",
     {"/C%s%d%n"},
     SlashLine::Malformed,
     Bad("/C", "%s%d%n"),
     kUnchanged},
    {"LAtEnd", {"/L"}, SlashLine::Malformed, Bad("/L", ""), kUnchanged},
    {"LUnknown", {"/LX/LB"}, SlashLine::Malformed, Bad("/L", "X"), kUnchanged},
    {"LWWithoutDigit", {"/LW"}, SlashLine::Malformed, Bad("/L", "W"), kUnchanged},
    {"LWTwo", {"/LW2 x"}, SlashLine::Malformed, Bad("/L", "W2 x"), kUnchanged},
    {"LHLetter", {"/LHx"}, SlashLine::Malformed, Bad("/L", "Hx"), kUnchanged},
    {"BankSixteen", {"/LP16"}, SlashLine::Malformed, Bad("/L", "P16"), kUnchanged},
    {"OffsetTooLarge",
     {"/LO2147483648/LB"},
     SlashLine::Malformed,
     Bad("/L", "O2147483648"),
     kUnchanged},
    {"BankTooLarge",
     {"/LP99999999999999999999"},
     SlashLine::Malformed,
     Bad("/L", "P99999999999999999999"),
     kUnchanged},
    {"PAtEnd", {"/P"}, SlashLine::Malformed, Bad("/P", ""), kUnchanged},
    {"PUnknown", {"/PX"}, SlashLine::Malformed, Bad("/P", "X"), kUnchanged},
    {"BAtEnd", {"/B"}, SlashLine::Malformed, Bad("/B", ""), kUnchanged},
    {"BTwo", {"/B2"}, SlashLine::Malformed, Bad("/B", "2"), kUnchanged},
    {"BQuotesOneCharacter", {"/Bxyz/LB"}, SlashLine::Malformed, Bad("/B", "x"), kUnchanged},
    {"BQuotesWholeMultiByteCharacter", {"/B絵"}, SlashLine::Malformed, Bad("/B", "絵"), kUnchanged},
    {"BBeforeSlash", {"/B/LB"}, SlashLine::Malformed, Bad("/B", "/"), kUnchanged},

    // /D quotes the whole rest of the text; /DC /DG /Z up to the next "/".
    {"DAtEnd", {"/D"}, SlashLine::Malformed, Bad("/D", ""), kUnchanged},
    {"DUnknownQuotesWholeRest",
     {"/DXabc/F1.bmp"},
     SlashLine::Malformed,
     Bad("/D", "Xabc/F1.bmp"),
     kUnchanged},
    {"DUnknownAcrossArguments",
     {"/Dz", "/Fa.bmp", "/LB"},
     SlashLine::Malformed,
     Bad("/D", "z/Fa.bmp/LB"),
     kUnchanged},
    {"CellSizeWithoutDash",
     {"/DC8/Fa.bmp"},
     SlashLine::Malformed,
     Bad("/DC", "8"),
     [](Settings& s) { s.cellWidth = 8; }},
    {"CellSizeNoDashAnywhere",
     {"/DC16/LB"},
     SlashLine::Malformed,
     Bad("/DC", "16"),
     [](Settings& s) { s.cellWidth = 16; }},
    {"CellWidthZero",
     {"/DC0-8"},
     SlashLine::Malformed,
     Bad("/DC", "0-8"),
     [](Settings& s) { s.cellWidth = 0; }},
    {"CellHeightZero",
     {"/DC8-0"},
     SlashLine::Malformed,
     Bad("/DC", "8-0"),
     [](Settings& s) { s.cellHeight = 0; }},
    {"CellHeightAfterSpaceIsZero",
     {"/DC16-", " 8"},
     SlashLine::Malformed,
     Bad("/DC", "16- 8"),
     [](Settings& s) {
       // The height is read right behind the dash. The blank there is not a digit, so the number
       // is 0, which is refused. Sizes are stored before zero is refused, so the 0 is visible in
       // the settings after the error; a number that is too large is not stored, as
       // CellWidthTooLarge shows.
       s.cellWidth = 16;
       s.cellHeight = 0;
     }},
    {"CellSizeAtEnd",
     {"/DC"},
     SlashLine::Malformed,
     Bad("/DC", ""),
     [](Settings& s) { s.cellWidth = 0; }},
    {"CellWidthTooLarge",
     {"/DC2147483648-8"},
     SlashLine::Malformed,
     Bad("/DC", "2147483648-8"),
     kUnchanged},
    {"GroupWithoutDash",
     {"/DG8"},
     SlashLine::Malformed,
     Bad("/DG", "8"),
     [](Settings& s) { s.groupWidth = 8; }},
    {"GroupWidthZero",
     {"/dg0-8"},
     SlashLine::Malformed,
     Bad("/DG", "0-8"),
     [](Settings& s) { s.groupWidth = 0; }},
    {"GroupHeightTooLarge",
     {"/DG8-99999999999"},
     SlashLine::Malformed,
     Bad("/DG", "8-99999999999"),
     [](Settings& s) { s.groupWidth = 8; }},
    {"RegionHeightZero",
     {"/Z0-0-16-0"},
     SlashLine::Malformed,
     Bad("/Z", "0-0-16-0"),
     [](Settings& s) { s.regionWidth = 16; }},
    {"RegionMissingDash",
     {"/Z0-0-16"},
     SlashLine::Malformed,
     Bad("/Z", "0-0-16"),
     [](Settings& s) { s.regionWidth = 16; }},
    {"RegionAtEnd", {"/Z"}, SlashLine::Malformed, Bad("/Z", ""), kUnchanged},
    {"RegionXTooLarge",
     {"/Z2147483648-0-8-8"},
     SlashLine::Malformed,
     Bad("/Z", "2147483648-0-8-8"),
     kUnchanged},

    // The first malformed command ends the parse; earlier fields stay.
    {"CommandsAfterErrorNotRead",
     {"/Fa.bmp/A/LB"},
     SlashLine::Malformed,
     Unknown("A"),
     [](Settings& s) { s.inputPath = "a.bmp"; }},
    {"ErrorSilencedByEarlierN",
     {"/N/LP16"},
     SlashLine::Malformed,
     "",
     [](Settings& s) { s.logEnabled = false; }},
    {"ErrorShownAfterN1", {"/N/N1/A"}, SlashLine::Malformed, Unknown("A"), kUnchanged},
};

// Carries no state of its own; it exists to give the parameterised test its row type.
class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

// The checks are EXPECTs, not ASSERTs, so a failing row still reports its result, its message and
// its fields together.
TEST_P(ParseCommandLineTest, FieldsResultAndMessage) {
  const ParseCase& c = GetParam();
  // Streams, console and settings are made anew for each row, so nothing printed or set by one can
  // reach another.
  std::istringstream in;
  std::ostringstream out;
  Console console{in, out};
  Settings settings;
  EXPECT_EQ(ParseCommandLine(c.args, settings, console), c.result);
  // An earlier /N already applies to later errors in the same text: for /N/LP16 the result is
  // Malformed but the expected text is empty.
  EXPECT_EQ(ConsoleTextOf(out.str()), c.printed);
  // A second default object, not a copy of the parsed one, so a field the parser changed by
  // mistake shows as a difference.
  Settings expected;
  c.set(expected);
  EXPECT_EQ(Describe(settings), Describe(expected));
}

// GoogleTest checks these names when it registers the tests: a duplicate or a character such as
// "-" stops the whole program, not just the one row.
INSTANTIATE_TEST_SUITE_P(Cases, ParseCommandLineTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// The parser steps on their own.

TEST(ReadNumber, DigitsOnly) {
  // `end` is where the cursor must stand afterwards. It matters as much as the value, since the
  // next step of the parse reads on from there.
  struct Case {
    std::string text;
    size_t start;
    int64_t value;
    size_t end;
  };
  // Without a digit at the cursor the result is 0 and the cursor stays put, so "" and "x1" differ
  // from a real 0 only by position. Signs are not read, because "-" separates numbers: 8-0 is 8
  // and then 0. The limit is 2147483647. Beyond it kNumberTooLarge is returned, yet all digits are
  // still consumed: "2147483648-1" ends at 10, on the dash. The 26 nines exceed 64 bits as well,
  // so the value must not wrap round while it is built.
  const std::vector<Case> cases = {
      {"123x", 0, 123, 3},
      {"ab42", 2, 42, 4},
      {"x1", 0, 0, 0},
      {"", 0, 0, 0},
      {" 5", 0, 0, 0},
      {"-5", 0, 0, 0},
      {"+5", 0, 0, 0},
      {"0009", 0, 9, 4},
      {"2147483647", 0, 2147483647, 10},
      {"2147483648-1", 0, kNumberTooLarge, 10},
      {"99999999999999999999999999", 0, kNumberTooLarge, 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CommandCursor cursor{c.text, c.start};
    EXPECT_EQ(ReadNumber(cursor), c.value);
    EXPECT_EQ(cursor.pos, c.end);
  }
}

// This crossing of command borders is what makes DashFoundInsideLaterCommand behave as it does.
TEST(SkipPastChar, FindsCharAcrossCommands) {
  const std::string text = "16/Fa-b";
  CommandCursor cursor{text, 0};
  // The dash is at index 5, behind the slash at index 2, and the cursor ends one past it at 6,
  // where the next number would start.
  EXPECT_TRUE(SkipPastChar(cursor, '-'));
  EXPECT_EQ(cursor.pos, 6u);
  // Only "b" is left. A failed search moves the cursor to the end of the text, not back to where
  // it began, and repeating it there changes nothing.
  EXPECT_FALSE(SkipPastChar(cursor, '-'));
  EXPECT_EQ(cursor.pos, text.size());
  EXPECT_FALSE(SkipPastChar(cursor, '-'));
  EXPECT_EQ(cursor.pos, text.size());
}

// Blanks and control characters before a name are skipped; those inside or after it are kept.
TEST(ReadFileNameParam, NameUpToSlash) {
  struct Case {
    std::string text;
    std::string field;  // after the call, starting from "old"
    size_t end;
  };
  // In the first row three characters are skipped and "name x " follows, so the cursor stops at 3
  // + 7 = 10, on the slash and not past it. Bytes above 0x7F pass through unchanged, and a
  // backslash does not end a name, so Windows paths survive whole.
  const std::vector<Case> cases = {
      {" \t\x01name x /LB", "name x ", 10},
      {"  /LB", "old", 2},
      {"", "old", 0},
      {"a\x81\x40.bmp", "a\x81\x40.bmp", 7},
      {"c:\\dir\\x.bmp", "c:\\dir\\x.bmp", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CommandCursor cursor{c.text, 0};
    // A value that is not empty tells "left alone" apart from "set to an empty name".
    std::string field = "old";
    ReadFileNameParam(cursor, field);
    EXPECT_EQ(field, c.field);
    EXPECT_EQ(cursor.pos, c.end);
  }
}

// Because the cursor does not move, a caller can take the text for a message and still read
// numbers from the same place.
TEST(CopyCommandRest, UpToNextSlashWithoutMoving) {
  const std::string text = "8-0/Fa.bmp";
  CommandCursor cursor{text, 0};
  EXPECT_EQ(CopyCommandRest(cursor), "8-0");
  EXPECT_EQ(cursor.pos, 0u);
  // Just past the slash at index 3. With no further slash the copy runs to the end of the text,
  // and from the end itself it is empty.
  cursor.pos = 4;
  EXPECT_EQ(CopyCommandRest(cursor), "Fa.bmp");
  cursor.pos = text.size();
  EXPECT_EQ(CopyCommandRest(cursor), "");
}

// Guards against fixed-size buffers: a name of 5004 characters and a quoted parameter of 3000 must
// both come back whole. The second argument is malformed on purpose, since only an error quotes
// its text, and the name read before it must still be there.
TEST(ParseCommandLine, LongNamesAndTextAreNotCut) {
  const std::string name(5000, 'n');
  const std::vector<std::string> args = {"/F" + name + ".bmp", "/C" + std::string(3000, 'x')};
  std::istringstream in;
  std::ostringstream out;
  Console console{in, out};
  Settings settings;
  EXPECT_EQ(ParseCommandLine(args, settings, console), SlashLine::Malformed);
  EXPECT_EQ(settings.inputPath, name + ".bmp");
  EXPECT_EQ(ConsoleTextOf(out.str()), Bad("/C", std::string(3000, 'x')));
}

// Written out in full here, so any change to the program's wording must be repeated. A \x escape
// swallows all hex digits that follow it: if a word after a separator is changed to start with a
// digit or a letter from a to f, the literal must be split in front of it.
const char* const kUsageText =
    "\n"
    " usage : quarvel /command[parameter] /command[parameter]…\n"
    "\t/Ffilename    : 対象ファイル指定\n"
    "\t/CN(filename) : 新規作成するセルシートのファイル名。ファイル名は省略可\n"
    "\t/CRfilename   : 参照するセルシート指定(.bmp不可)\n"
    "\t/CAfilename   : 追記するセルシート指定(.bmp不可)\n"
    "\t/LB(filename) : 出力するレイアウトのファイル名。ファイル名は省略可\n"
    "\t/PB(filename) : 出力するパレットのファイル名。ファイル名は省略可\n"
    "\t/C0           : 最初のセルデータは空白を定義\n"
    "\t/CZ           : セル圧縮しない(=同一パターンをまとめない)\n"
    "\t/CG           : セルデータをビットマップでも出力\n"
    "\t/CP           : １６色１６バンクモード(２５６色.bmpのみ)\n"
    "\t/LHx          : レイアウトにヘッダをつけるか(/LH0:なし,/LH1:あり)\n"
    "\t/LWx          : レイアウト１つあたりのサイズ(/LW0:8bit,/LW1:16bit)\n"
    "\t/LOnn         : レイアウト出力時、nnを追加した値を書き込む\n"
    "\t/LPnn         : レイアウト出力時、パレットバンクを設定\n"
    "\t/P0           : パレット０番を黒に置き換える\n"
    "\t/DCxxx-yyy    : １セルのサイズ\n"
    "\t/DGxxx-yyy    : １グループのサイズ\n"
    "\t/Zx0-y0-xd-yd : 対象範囲の指定\n"
    "\t/Vn           : フリップの有無(/V0:なし,/V1:縦,/V2:横,/V3:縦横)\n"
    "\t/N            : ログ出力の抑制\n"
    "\t/O            : 上書き確認を行う\n"
    "\t/Bn           : ソース出力時、データビット数(/B0:8bit,/B1:16bit)\n"
    "\t/CS(filename) : セルシートをソースファイルとして出力。ファイル名省略可\n"
    "\t/LS(filename) : レイアウトをソースファイルとして出力。ファイル名省略可\n"
    "\t/PS(filename) : パレットをソースファイルとして出力。ファイル名省略可\n"
    "\n"
    "  初期値 : "
    // The separators here are ideographic spaces (U+3000).
    "cell:8*8\xE3\x80\x80header:enable\xE3\x80\x80layout:16bit\xE3\x80\x80"
    "palette:disable\xE3\x80\x80src:16bit\n";

// Called directly, the function prints the usage alone; the banner is added by the program, as the
// next test shows.
TEST(PrintUsage, ExactText) {
  std::istringstream in;
  std::ostringstream out;
  Console console{in, out};
  PrintUsage(console);
  EXPECT_EQ(ConsoleTextOf(out.str()), kUsageText);
}

// A run without arguments counts as a success and exits 0, unlike a malformed command, which exits
// 1.
TEST(PrintUsage, BinaryWithoutArgumentsShowsBannerAndUsage) {
  const RunResult r = RunBinary({});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.console, std::string("** quarvel version 1.04a **\n") + kUsageText);
}

// The first command is well formed and the second lacks its dash, so a single bad command is
// enough to fail the run.
TEST(ParseCommandLine, BinaryReportsMalformedCommandAndFails) {
  const RunResult r = RunBinary({"/Fa.bmp", "/DC8"});
  EXPECT_EQ(r.exitStatus, 1);
  // rfind with position 0 can match only at the start, so this is a prefix test: the banner must
  // come first, directly followed by the parser's message.
  EXPECT_EQ(r.console.rfind("** quarvel version 1.04a **\n" + Bad("/DC", "8"), 0), 0u) << r.console;
  // The closing line is looked for anywhere, so text between it and the parser's message is not
  // pinned down here.
  EXPECT_NE(r.console.find("処理を中止します。"), std::string::npos) << r.console;
}

}  // namespace
