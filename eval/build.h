// The two builds of the evaluator: the statement runtime's (basrun) and the
// video test bench's (vidtest). One source, the difference a definition.
//
// Each build puts everything it defines in an inline namespace of its own
// (vorna::eval::basrun, vorna::eval::vidtest): code names vorna::eval::X as
// ever, but the two builds' symbols differ, so inline functions of the
// shared headers that differ between them can never be merged by the linker
// into one (a target linking both builds still links correctly).
#pragma once

#if defined(VORNA_EVAL_VIDTEST) && VORNA_EVAL_VIDTEST
#define VORNA_EVAL_BUILD vidtest
#else
#define VORNA_EVAL_BUILD basrun
#endif

namespace vorna::eval {
inline namespace VORNA_EVAL_BUILD {

#if defined(VORNA_EVAL_VIDTEST) && VORNA_EVAL_VIDTEST
inline constexpr bool kVidtestBuild = true;
#else
inline constexpr bool kVidtestBuild = false;
#endif

}  // namespace VORNA_EVAL_BUILD
}  // namespace vorna::eval
