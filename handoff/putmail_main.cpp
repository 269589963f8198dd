// putmail: no parameters; see handoff/putmail.h.
#include "handoff/putmail.h"
#include "platform/dos/halt.h"

int main() {
  return vorna::dos::RunInMachine([] { vorna::handoff::PutMail(); });
}
