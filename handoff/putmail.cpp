// putmail's body, kept apart from main so that tests run it in-process.
#include "handoff/putmail.h"

#include <cstdio>
#include <string>

#include "handoff/handoff_files.h"
#include "platform/common/text.h"
#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "platform/dos/textfile.h"
#include "platform/pc/machine.h"

namespace vorna::handoff {

void PutMail() {
  console::Init();
  MailboxAddresses addresses;
  if (const int e = ReadMailboxAddresses(&addresses); e != dos::kIoOk) dos::RunError(e);
  Text22 key;
  Text255 value;
  if (const int e = ReadMailRequest(&key, &value); e != dos::kIoOk) dos::RunError(e);

  // The resident must not unload between the check and the stores.
  pc::Lock lock;
  std::string reason;
  if (!MailboxOwnedByResident(addresses, key.size(), value.size(), &reason)) {
    std::fprintf(stderr, "putmail: %s\n", reason.c_str());
    dos::Terminate(kNoResidentStatus);
  }
  StoreCountedText(addresses.key, key.view());
  StoreCountedText(addresses.value, value.view());
  pc::StoreByteAtomic(addresses.flag, kFlagStore);
}

}  // namespace vorna::handoff
