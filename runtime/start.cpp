// The runtime's state in use, its start values and the screen snapshot that
// STOP and END put back.
#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "runtime/dialect.h"
#include "runtime/internal.h"
#include "runtime/runtime.h"

namespace vorna::runtime {

namespace {
constinit RuntimeState g_default_runtime;
}
RuntimeState* detail::g_runtime = &g_default_runtime;

void InitRuntime() {
  // Registered on every start: the end of a run carries out its actions and
  // forgets them, so a second run in the same process (a test, a second
  // machine) needs its own. Registering twice within one run is harmless
  // (AtProgramEnd keeps one of each).
  dos::AtProgramEnd(&CloseOpenChannels);
  State().error = StatementErrorState{};
  State().console.display_mode = 1;
  ResetChannels();
  ResetVariables();
  State().console.paper_colour = 0;
  State().console.ink_colour = 7;
  State().console.output_column = 1;
  State().console.output_row = 1;
  State().scan = ScanState{};
  State().edit_escape = 0;
  State().nesting_depth = 0;
  console::TextMode();
  console::TextBackground(State().console.paper_colour);
  console::TextColor(State().console.ink_colour);
  console::ClrScr();
  console::GotoXY(1, 1);
  for (const dialect::Name& n : dialect::kNames) {
    if (n.kind == dialect::NameKind::kVariable) SetCanonicalVariable(n.name, Text255(n.value));
  }
}

void SaveScreen() {
  console::CopyTextOut(State().snapshot.image);
  State().snapshot.cursor_column = static_cast<std::uint16_t>(console::WhereX());
  State().snapshot.cursor_row = static_cast<std::uint16_t>(console::WhereY());
}

void RestoreScreen() {
  console::TextMode();
  console::CopyTextIn(State().snapshot.image);
  console::GotoXY(State().snapshot.cursor_column, State().snapshot.cursor_row);
}

}  // namespace vorna::runtime
