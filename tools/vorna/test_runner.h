// `vorna test [PATH...]`: runs statement lists against the expectations
// beside them (test_cases.h), each on a fresh private machine, in parallel,
// and reports what differs as unified diffs.
#pragma once

namespace vorna::tools {

// argv[0] is "test". Exit status: 0 all passed, 1 some failed, 2 a usage
// error or a malformed case.
int VornaTest(int argc, char** argv);

}  // namespace vorna::tools
