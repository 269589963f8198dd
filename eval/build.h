// The two builds of the evaluator: the statement runtime's (basrun) and the
// video test bench's (vidtest). One source, the difference a definition.
#pragma once

namespace vorna::eval {

#if defined(VORNA_EVAL_VIDTEST) && VORNA_EVAL_VIDTEST
inline constexpr bool kVidtestBuild = true;
#else
inline constexpr bool kVidtestBuild = false;
#endif

}  // namespace vorna::eval
