// The statement runtime of the BASIC dialect: the scan state and the word
// reader, the keyword dispatch of ExecuteStatement, the variable store, the
// console state, the 48 file channels and the screen snapshot.
//
// All state lives in one RuntimeState, reached through State() and reset by
// InitRuntime. The statements themselves are in the other files of this
// folder; they reach one another only through the operations declared here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "eval/number_text.h"
#include "platform/common/scoped_current.h"
#include "platform/common/text.h"
#include "platform/dos/textfile.h"

namespace vorna::runtime {

inline constexpr int kVariableSlots = 158;   // table size
inline constexpr int kLastUsableSlot = 150;  // new names only while LastVariable < 150
inline constexpr int kNameIndexSize = 512;   // open-addressing index over the names
inline constexpr int kNameShapeWords = 32;   // 2,048 bits: the shapes of the stored names
inline constexpr int kChannelCount = 48;
inline constexpr int kScreenBytes = 4000;
// RUN and IF nest ExecuteStatement; beyond this depth the statement fails
// with kNestingMessage instead of recursing on (a RUN of a text that runs
// itself would otherwise exhaust the stack).
inline constexpr int kMaxNestingDepth = 64;
inline constexpr std::string_view kNestingMessage = "Statements nested too deeply";

struct ScanState {
  Text255 statement_text;
  std::int16_t scan_position = 1;  // 1-based; past the end when used up
};

struct StatementErrorState {
  std::uint8_t flag = 0;  // StatementErrorFlag
  Text255 text;           // StatementErrorText
};

// How a stored value reads when its name is put into a numeric expression:
// worked out the first time it is needed after each store.
struct ValueAsNumber {
  enum : std::uint8_t { kNotRead, kNumber, kOther };
  std::uint8_t state;  // kNumber: blanks, one optional sign, a well-formed number
  char sign;           // '+' or '-' before the digits, or '\0'
  std::uint8_t width;  // characters of the digits
  eval::NumberRun digits;
};

struct VariableStore {
  Text22 names[kVariableSlots];
  Text255 values[kVariableSlots];
  // Beside each value: what it reads as in a numeric expression. Every
  // store into values[] sets its state back to kNotRead.
  ValueAsNumber numbers[kVariableSlots] = {};
  std::int16_t last_variable = -1;  // LastVariable
  std::uint8_t array_base = 1;      // ArrayBase
  // Slot numbers by name hash (-1: empty); slots are never freed, so the
  // index only grows.
  std::int16_t index[kNameIndexSize] = {};
  // Slots whose names are neither a plain word nor an element name such as
  // Q[2]: SubstituteVariables cannot find them through the index and tries
  // them on every call (a bit per slot).
  std::uint64_t unindexed_names[(kVariableSlots + 63) / 64] = {};
  // The first characters of the stored names (a bit per character): words
  // that start otherwise are no name and need no look-up.
  std::uint64_t name_starts[4] = {};
  // The shapes of the stored names (first character, last character and
  // length, of the name as stored: a bit per hash of the three): a word
  // whose shape is not here is no stored name (runtime/variables.cpp).
  std::uint64_t name_shapes[kNameShapeWords] = {};
};

struct DisplayState {
  std::uint8_t display_mode = 1;  // DisplayMode: 1 text, 0 graphics
  std::int16_t ink_colour = 7;    // InkColour
  std::int16_t paper_colour = 0;  // PaperColour
  std::int16_t output_column = 1;
  std::int16_t output_row = 1;
};

struct FileChannel {
  char state = 'C';  // ChannelState: 'C' closed, 'R' reading, 'W' writing
  dos::TextFile file;
};

struct ScreenSnapshot {
  std::uint8_t image[kScreenBytes] = {};
  std::uint16_t cursor_column = 1;
  std::uint16_t cursor_row = 1;
};

// What a trace line reports (see RuntimeState::on_trace).
enum class TraceEvent : std::uint8_t { kStatement, kSkippedWord, kStored };

struct RuntimeState {
  ScanState scan;
  StatementErrorState error;
  VariableStore variables;
  DisplayState console;
  FileChannel channels[kChannelCount];
  ScreenSnapshot snapshot;
  std::uint8_t edit_escape = 0;  // EditEscape
  int nesting_depth = 0;         // live ExecuteStatement calls
  // Where INKEY$ and KEYPRESSED were found last (checked by name before use).
  int inkey_slot = -1;
  int keypressed_slot = -1;
  // The list index of the statement RunStatementList is executing, and the
  // statement as written (kept here, not on the stack, so that it is still
  // there after a run-time error ended the program).
  std::size_t statement_index = 0;
  Text255 statement_line;
  // Called with every statement error as it is recorded (vorna run --warn);
  // the dialect itself never shows them.
  void (*on_statement_error)(std::string_view message) = nullptr;
  // vorna run --trace: called with each statement as prepared, each word
  // skipped as no keyword, and each variable a statement stores; null when
  // off, which costs one predictable branch at each of these places.
  void (*on_trace)(TraceEvent event, std::string_view text, std::string_view value) = nullptr;
};

namespace detail {
extern RuntimeState* g_runtime;
}

// The runtime state in use: the default instance unless a ScopedRuntime
// installed another. Read by every statement, so it is one load.
inline RuntimeState& State() { return *detail::g_runtime; }

// Runs the runtime on `replacement` until the scope ends (tests, a second
// program in one process), then puts the previous state back.
using ScopedRuntime = ScopedCurrent<RuntimeState, detail::g_runtime>;

// ---- Start-up ---------------------------------------------------------------------
// Start values of the runtime state, console reset and the 21 predefined names.
void InitRuntime();
void SaveScreen();
void RestoreScreen();
// Flushes and closes every channel still open (registered as an end action).
void CloseOpenChannels();

// ---- Executor ---------------------------------------------------------------------
void ExecuteStatement(const Text255& text);
Text255 NormaliseStatement(const Text255& text);
// The same into `out`, where it is kept (the executor's scan state).
void NormaliseStatement(const Text255& text, Text255& out);
// The next word of the statement being executed (empty at its end); the
// second form reads it into `word`, the usual place, without a copy.
Text255 NextWord();
// The same word as a view into the statement (valid until the statement
// changes), for readers that only look at it or join it.
std::string_view NextWordView();
void NextWord(Text255& word);
bool ExpectWord(const Text255& expected);
// Records a statement error (flag 1 and the message).
void FailStatement(std::string_view message);

// ---- Variables --------------------------------------------------------------------
// Returns the slot stored into, or -1 when the store was full.
int SetVariable(const Text255& name, const Text255& value);
Text255 GetVariable(const Text255& name);
void DeclareArray(const Text255& name, std::int16_t size);
bool IsTextExpression(const Text255& text);
void TrimSpaces(Text255& text);
Text255 SubstituteVariables(const Text255& text);
Text255 NormaliseIndex(const Text255& text);
// A text expression rewritten and evaluated: what
// eval::EvaluateText(SubstituteVariables(text)) gives, reached directly
// where the text shortcut shows it is the same (runtime/text_shortcut.cpp).
Text255 EvaluateTextExpression(const Text255& text);

// ---- Console ----------------------------------------------------------------------
// One PRINT item and the blank after it; with `line_end`, the line end too.
void PrintItem(const Text255& item, bool line_end);
void ClearScreen();
// The number form of a PRINT item: fixed point, 0 or 5 decimals, width 7,
// at most 11 significant digits.
Text255 PrintNumberText(double value);

// ---- INPUT ------------------------------------------------------------------------
void EditLine(int column, int row, Text255& text, int width);

// ---- Programs ---------------------------------------------------------------------
// The line vorna run and built programs add on standard error after a
// run-time error ended the list: "NAME:LINE: runtime error N (meaning):
// STATEMENT"; empty when no run-time error ended it.
std::string RunErrorLine(std::string_view name);

// The statement list's text as it was read, line ends and all: each
// statement is a slice of it (a program of 100,000 statements takes its own
// size, not 100,000 x 256 bytes, and loading copies nothing).
struct StatementList {
  std::string text;
  std::vector<std::uint32_t> ends;  // where each statement ends in text: its line end

  void Clear() {
    text.clear();
    ends.clear();
  }
  [[nodiscard]] std::size_t size() const { return ends.size(); }
  [[nodiscard]] std::string_view View(std::size_t i) const {
    return std::string_view(text).substr(Start(i), ends[i] - Start(i));
  }
  [[nodiscard]] Text255 operator[](std::size_t i) const { return Text255(View(i)); }

 private:
  // A statement starts behind the previous one's line end, CR LF or LF.
  [[nodiscard]] std::uint32_t Start(std::size_t i) const {
    if (i == 0) return 0;
    const std::uint32_t end = ends[i - 1];
    return end + (text[end] == '\r' ? 2 : 1);
  }
};

// Splits a text into statements, one a line (LF or CR LF). A line longer
// than 255 characters is an error naming `source` and the line number. The
// list keeps the text itself (moved in, it is not copied).
bool ParseStatementList(std::string text, std::string_view source, StatementList* list,
                        std::string* error);
// The text of a statement file as the runtime sees it (`vorna check` reads
// files through this too, so both see the same characters): valid UTF-8 is
// mapped to code page 437 (a character without a code page 437 form is an
// error naming the line); anything else is taken as code page 437 bytes.
// The path "-" reads standard input. A first line starting with "#!" (a
// script's interpreter line) reads as an empty line.
// Given `unmapped`, such a character is noted instead (line, 1-based column
// in the decoded line, the character and its code point as text), read as
// "?", and the reading goes on.
struct UnmappedChar {
  int line = 0;
  int column = 0;
  std::string shown;
};
bool ReadStatementText(const std::string& path, std::string* text, std::string* error,
                       std::vector<UnmappedChar>* unmapped = nullptr);
inline constexpr const char* kStandardInput = "-";
// Whether a list's first line is a script's interpreter line ("#!...").
inline bool IsInterpreterLine(std::string_view text) { return text.starts_with("#!"); }

// Takes the next line off `text`: up to LF, without the LF and a CR before
// it (the statement list's line end is CR LF or LF).
inline std::string_view TakeLine(std::string_view& text) {
  const std::size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}
bool LoadStatementList(const std::string& path, StatementList* list, std::string* error);

// A statement file for `vorna run`: a long list is checked line by line
// when it is opened and read again a block at a time while it runs, so it
// takes no memory of its own size; a small list, input that cannot be read
// twice (a pipe) and a list that needs decoding are loaded whole (`list`).
// A long list changed in place while it runs is run as it then reads, up to
// the length it was checked at; a line grown past 255 characters or a file
// grown shorter ends the program with a message naming the line.
struct StatementFile {
  static constexpr std::size_t kBlock = 65536;
  std::string path;
  bool whole = false;
  StatementList list;
  int fd = -1;
  std::unique_ptr<char[]> buffer;
  std::size_t begin = 0;  // the unread part of the block: buffer[begin, end)
  std::size_t end = 0;
  bool at_end = false;
  int line_number = 0;
  bool checked = false;     // the first reading is done: `size` bytes, each line good
  std::uint64_t start = 0;  // where the list starts in the file
  std::uint64_t size = 0;   // the most to read: the list's length, once checked the bytes checked
  std::uint64_t read = 0;   // bytes read by this reading

  StatementFile() = default;
  StatementFile(const StatementFile&) = delete;
  StatementFile& operator=(const StatementFile&) = delete;
  ~StatementFile();
};
// Errors as LoadStatementList gives them.
bool OpenStatementFile(const std::string& path, StatementFile* file, std::string* error);
// The list a built program carries, streamed the same way when it is long
// (errors as ReadAttachedList gives them).
bool OpenAttachedStatements(const std::string& path, StatementFile* file, std::string* error);
// The main body (see RunStatementList) over the file's statements.
void RunStatementFile(StatementFile& file);
// The statement list the basrun executable carries.
StatementList EmbeddedProgram();
// The main body: banner, snapshot, console reset, driver registration,
// InitRuntime, every statement in order. Returns normally at the end of the
// list; STOP, END and run-time errors end through dos::Halt.
void RunStatementList(const StatementList& list);
// Everything of the main body before the first statement.
void StartStatementList();
void WriteBanner();

// Standalone programs: a copy of the stub executable with the list appended
// and a trailer (magic and length) behind it. Only a file that carries the
// stub's mark is accepted as the stub.
bool IsProgramStub(std::string_view bytes);
bool BuildExecutable(const StatementList& list, const std::string& stub_path,
                     const std::string& out_path, std::string* error);
// Reads the list appended to the executable at `path`; false when none.
bool ReadAttachedList(const std::string& path, StatementList* list, std::string* error);

}  // namespace vorna::runtime
