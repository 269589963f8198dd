// putmail's body, kept apart from main so that tests run it in-process.
#include "handoff/putmail.h"

#include <cstdio>
#include <string>

#include "handoff/handoff_files.h"
#include "platform/common/text.h"
#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "platform/dos/textfile.h"

namespace vorna::handoff {
namespace {

int StatusOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::kDone:
      return 0;
    case Outcome::kNoResident:
      return kNoResidentStatus;
    case Outcome::kTableFull:
      return kStatusTableFull;
    case Outcome::kMailboxHeld:
      return kStatusMailboxHeld;
    case Outcome::kNotServed:
      return kStatusNotServed;
    case Outcome::kNotFound:
    case Outcome::kAnswerNotWritten:
    case Outcome::kUncertain:
      break;
  }
  return kStatusUncertain;
}

}  // namespace

void PutMail(int serve_wait_ms) {
  console::Init();
  MailRequest request;
  if (const int e = ReadMailboxAddresses(&request.at); e != dos::kIoOk) dos::RunError(e);
  Text22 key;
  Text255 value;
  if (const int e = ReadMailRequest(&key, &value); e != dos::kIoOk) dos::RunError(e);
  request.flag = kFlagStore;
  request.key = key.view();
  request.value = value.view();
  request.serve_wait_ms = serve_wait_ms;
  const MailResult result = Exchange(request);
  if (result.outcome == Outcome::kDone) return;
  std::fprintf(stderr, "putmail: %s\n", result.message.c_str());
  dos::Terminate(StatusOf(result.outcome));
}

}  // namespace vorna::handoff
