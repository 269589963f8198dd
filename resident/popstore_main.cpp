// popstore: the resident key/value store. See resident/popstore.h.
#include "platform/dos/halt.h"
#include "resident/popstore.h"

int main(int argc, char** argv) {
  if (vorna::resident::IsResidentProcess()) return vorna::resident::RunResidentProcess();
  return vorna::dos::RunInMachine([&] { vorna::resident::PopStore(argc, argv); });
}
