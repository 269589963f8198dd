// The 48 file channels: OPEN, CLOSE, READ and WRITE over DOS text files,
// one value per line, with the statements' exact messages.
#include "eval/eval.h"
#include "eval/number_text.h"
#include "platform/console/console.h"
#include "platform/dos/textfile.h"
#include "runtime/internal.h"
#include "runtime/runtime.h"

namespace vorna::runtime {
namespace {

// The channel number of a file statement: evaluated as it stands (no
// variables), rounded half away from zero; -1 when outside 0-47, however far
// outside (the range is tested before rounding, so no value is too large).
int ChannelNumber(const Text255& text) {
  // One or two digits, as channels are mostly written: the number the
  // evaluator reads from them (marking the expression good, as it does).
  const char* const c = text.chars;
  const auto digit = [](char d) { return d >= '0' && d <= '9'; };
  if (eval::Eval().fast_paths && (text.size() == 1 || text.size() == 2) && digit(c[0]) &&
      (text.size() == 1 || digit(c[1]))) {
    eval::Eval().expression_ok = true;
    const int n = text.size() == 1 ? c[0] - '0' : (c[0] - '0') * 10 + (c[1] - '0');
    return n < kChannelCount ? n : -1;
  }
  const eval::Real48 value = eval::EvaluateNumeric(text);
  if (!(value.value > -0.5 && value.value < kChannelCount - 0.5)) return -1;
  return eval::RoundToInt32(value);
}

Text255 ChannelMessage(std::string_view head, int channel, std::string_view tail) {
  Text255 message(head);
  message.Append(eval::IntegerText(channel));
  message.Append(tail);
  return message;
}

}  // namespace

void ResetChannels() {
  for (FileChannel& channel : State().channels) {
    // Only a second run in the same process (tests) finds files still open.
    if (channel.file.mode != dos::FileMode::kClosed) dos::Close(channel.file);
    // Written only when it differs, so that the pages of unused channels
    // are not touched at start.
    if (channel.state != 'C') channel.state = 'C';
  }
}

void CloseOpenChannels() {
  for (FileChannel& channel : State().channels) {
    if (channel.file.mode != dos::FileMode::kClosed) dos::Close(channel.file);
    channel.state = 'C';
  }
}

bool RunOpen(Text255& word) {
  Text255 file_text;
  for (;;) {
    NextWord(word);
    if (word.empty()) {
      FailStatement("FOR INPUT or FOR OUTPUT expected in file open statement");
      return false;
    }
    if (word == "FOR") break;
    file_text.Append(word);
  }
  const Text255 name = eval::EvaluateText(SubstituteVariables(file_text));
  NextWord(word);
  const bool for_input = word == "INPUT";
  if (!ExpectWord("AS")) {
    FailStatement("Error: open file as what number (  0 ---> 47  )?");
    return false;
  }
  const int n = ChannelNumber(JoinRemainingWords(word));
  if (n < 0) {
    FailStatement("File number for opening files must be in the range 0 ---> 47");
    return false;
  }
  FileChannel& channel = State().channels[n];
  if (channel.state == 'R' || channel.state == 'W') {
    Text255 message("file ");
    message.Append(name);
    message.Append(channel.state == 'R' ? " already open for reading"
                                        : " already open for writing");
    FailStatement(message.view());
    return false;
  }
  dos::Assign(channel.file, name.view());
  const int result = for_input ? dos::Reset(channel.file) : dos::Rewrite(channel.file);
  if (result != dos::kIoOk) {
    console::WriteLine("Error opening file");
    return true;
  }
  channel.state = for_input ? 'R' : 'W';
  return true;
}

bool RunClose(Text255& word) {
  const int n = ChannelNumber(JoinRemainingWords(word));
  if (n < 0) {
    FailStatement("File number for closing files must be in the range 0 ---> 47");
    return false;
  }
  FileChannel& channel = State().channels[n];
  if (channel.file.mode != dos::FileMode::kClosed) dos::Close(channel.file);
  channel.state = 'C';
  return true;
}

bool RunRead(Text255& word) {
  const int n = ChannelNumber(JoinWordsUntil(word, ","));
  if (n < 0) {
    FailStatement("File number for reading a file must be in the range 0 ---> 47");
    return false;
  }
  FileChannel& channel = State().channels[n];
  if (channel.state != 'R') {
    FailStatement(ChannelMessage("File with number ", n, " not open for reading").view());
    return false;
  }
  NextWord(word);  // the name, which nothing below changes
  if (word.Contains('$')) {
    Text255 line;
    dos::ReadLine(channel.file, &line);
    SetVariable(word, line);
    return true;
  }
  double number = 0.0;
  dos::ReadReal(channel.file, &number);
  eval::Real48 real;
  // A number beyond the range of the dialect reads as 0, like any other
  // line that is not a number.
  if (!eval::TryMakeReal48(number, &real)) real = eval::Real48{};
  eval::NumberRun digits{};
  const Text255 value = eval::StoredNumberForm(real, &digits);
  NoteStoredNumber(SetVariable(word, value), value, digits);
  return true;
}

bool RunWrite(Text255& word) {
  const int n = ChannelNumber(JoinWordsUntil(word, ","));
  if (n < 0) {
    FailStatement("File number for writing to a file must be in the range 0 ---> 47");
    return false;
  }
  FileChannel& channel = State().channels[n];
  if (channel.state != 'W') {
    FailStatement(ChannelMessage("File with number ", n, " not open for writing to").view());
    return false;
  }
  NextWord(word);
  eval::Real48 number;
  if (word.Contains('$')) {
    dos::WriteLine(channel.file, GetVariable(word).view());
  } else if (VariableAsNumber(word.view(), &number)) {
    dos::WriteLine(channel.file, eval::StoredNumberForm(number).view());
  } else {
    dos::WriteLine(channel.file,
                   eval::StoredNumberForm(eval::EvaluateNumeric(GetVariable(word))).view());
  }
  return true;
}

}  // namespace vorna::runtime
