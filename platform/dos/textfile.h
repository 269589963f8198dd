// DOS text files as the run-time library has them: 128-byte buffered,
// CR LF written, CR ends a line (one LF after it skipped), Ctrl-Z ends the
// file, a number reader and a text-line reader, and the I/O error numbers.
//
// File names follow DOS rules on the host: case-blind (an existing file whose
// name matches ignoring case is that file; a new file takes the spelling
// given), "\" separates directories, the empty name is standard input (for
// reading) or standard output (for writing), CON is the console and NUL the
// null device.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/common/text.h"

namespace vorna::dos {

// The run-time library's I/O error numbers.
enum IoError : int {
  kIoOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kDiskReadError = 100,
  kDiskWriteError = 101,
  kFileNotOpen = 103,
  kInvalidNumericFormat = 106,
};

enum class FileMode : std::uint8_t { kClosed, kInput, kOutput };

struct TextFile {
  int fd = -1;
  FileMode mode = FileMode::kClosed;
  bool is_console = false;     // CON, or the empty name: goes through the console library
  bool is_device = false;      // output passed on at every write (CON, NUL, character devices)
  bool at_eof_marker = false;  // met Ctrl-Z
  bool read_error = false;     // a read failed: the readers give 100 until the file is reopened
  char name[80] = {};          // as given, cut to 79
  std::uint8_t buffer[128] = {};
  int buffer_pos = 0;
  int buffer_end = 0;
};

// Maps a DOS file name to a host path (case-blind lookup, "\" to "/").
// Returns false when a directory part does not exist (path not found).
bool ResolveName(std::string_view dos_name, bool for_create, char (&out)[4096]);

void Assign(TextFile& f, std::string_view name);  // binds a name, cut to 79
int Reset(TextFile& f);    // open the existing file for reading; returns an IoError
int Rewrite(TextFile& f);  // create or truncate for writing; returns an IoError
int Close(TextFile& f);    // flushes an output file first; closing a closed file: 103
int Flush(TextFile& f);

// Reading. Each returns an IoError (0 on success) and fills *out; a read
// that fails (other than interrupted) gives 100, as do later reads of the
// file until it is opened again, and Eof is then true.
// Number: skip 00h-20h, take the run above 20h (only its first 64 characters
// count), then skip the rest of the line. End of file gives 0.
int ReadInteger(TextFile& f, std::int32_t* out);  // a non-integer run: 106
int ReadReal(TextFile& f, double* out);           // a non-number run: 0, no error
// Text line: at most `field` characters up to CR or Ctrl-Z; the rest of the
// line and its line end are skipped. End of file gives the empty text.
int ReadLine(TextFile& f, Text255* out, int field = 255);
bool Eof(TextFile& f);

// Writing (into the 128-byte buffer; devices pass on at once).
int Write(TextFile& f, std::string_view text);
int WriteLineEnd(TextFile& f);  // CR LF
// Write, then WriteLineEnd: the same bytes and the same flushes.
int WriteLine(TextFile& f, std::string_view text);

}  // namespace vorna::dos
