// popstore run as the user runs it: installation, control runs, unloading,
// the chain with savepos and putmail, and dead residents.
#include <signal.h>

#include <string>

#include "handoff/handoff_files.h"
#include "handoff/resident_data.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "resident/mail_client.h"
#include "resident/popstore.h"
#include "tests/resident/resident_fixture.h"

namespace vorna::resident {
namespace {

constexpr const char* kInstalled =
    "TSR installed -- press <ALT> and the numeric keypad <+> to activate\n";

class PopstoreProgramTest : public ResidentProgramTest {
 protected:
  void Install() {
    const auto r = Run("popstore");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out, kInstalled);
    ASSERT_EQ(LiveResidents().size(), 1u);
  }
};

TEST_F(PopstoreProgramTest, SecondRunReportsAndControlsTheResidentCopy) {
  const pc::FarPtr keyboard = pc::GetVector(pc::kVectorKeyboard);
  Install();
  const pc::FarPtr hooked = pc::GetVector(pc::kVectorKeyboard);
  EXPECT_NE(hooked, keyboard);
  auto r = Run("popstore");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "TSR already installed\n");
  EXPECT_EQ(pc::GetVector(pc::kVectorKeyboard), hooked);
  r = Run("popstore", {"STOPP"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Invalid parameter -- parameters are:\n  STOP -- unload the TSR\n"
            "  HOLD -- suspend execution of the TSR\n  GO   -- restart after a HOLD\n");
  r = Run("popstore", {"go", "STOP"});  // only the first parameter counts
  EXPECT_EQ(r.out, "Pop up routine restarted\n");
  r = Run("popstore", {"Hold"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Pop up routine suspended\n");
  // Held: the hotkey reaches the program through the resident's chain.
  pc::StoreByteAtomic(pc::kShiftState, pc::kShiftAlt);
  EXPECT_TRUE(pc::KeyboardInterrupt(pc::kScanKeypadPlus, 0));
  r = Run("popstore", {"GO"});
  EXPECT_EQ(r.out, "Pop up routine restarted\n");
  // The messages are on the machine's screen as well: the installation's on
  // row 1, the resident's below. Looked at before the hotkey, whose pop-up
  // covers row 1 at one of the next ticks.
  EXPECT_NE(Row(1).find("TSR installed"), std::string::npos);
  bool suspended_shown = false;
  for (int row = 2; row <= pc::kTextRows; ++row) {
    suspended_shown = suspended_shown || Row(row) == "Pop up routine suspended";
  }
  EXPECT_TRUE(suspended_shown);
  EXPECT_FALSE(pc::KeyboardInterrupt(pc::kScanKeypadPlus, 0));
  pc::StoreByteAtomic(pc::kShiftState, 0);
  EXPECT_TRUE(pc::KeyboardInterrupt(pc::kScanA, 'a'));
  EXPECT_TRUE(WaitUntil([&] { return Row(1).rfind("Hello, world", 0) == 0; }));
}

TEST_F(PopstoreProgramTest, StopInAnySpellingUnloads) {
  for (const char* spelling : {"stop", "Stop", "STOP"}) {
    SCOPED_TRACE(spelling);
    const pc::FarPtr before[3] = {pc::GetVector(0x1C), pc::GetVector(0x09), pc::GetVector(0x28)};
    Install();
    const int pid = LiveResidents()[0].pid;
    const auto r = Run("popstore", {spelling});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "... Pop up routine removed from memory\n");
    EXPECT_TRUE(WaitUntil([&] { return pc::ProcessStartTime(pid) == 0; }));
    EXPECT_EQ(pc::GetVector(0x1C), before[0]);
    EXPECT_EQ(pc::GetVector(0x09), before[1]);
    EXPECT_EQ(pc::GetVector(0x28), before[2]);
    EXPECT_EQ(pc::GetVector(0x60), (pc::FarPtr{0, 0}));
    EXPECT_TRUE(LiveResidents().empty());
    std::string why;
    EXPECT_TRUE(ChainIsSound(&why)) << why;
    EXPECT_NE(ReadFile("MEMORY.DAT"), "");  // stays behind, stale
  }
}

// vorna reset stops the live resident (found by pid and start time) and
// powers the machine on afresh only once it is gone, so that no last tick of
// it writes into the fresh machine; a stopped resident included.
TEST_F(PopstoreProgramTest, VornaResetStopsTheResident) {
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "stopped" : "running");
    Install();
    const int pid = LiveResidents()[0].pid;
    if (stopped) kill(pid, SIGSTOP);
    EXPECT_EQ(Run("vorna", {"reset"}).status, 0);
    EXPECT_EQ(pc::ProcessStartTime(pid), 0u) << "still there when reset returned";
    EXPECT_TRUE(LiveResidents().empty());
    EXPECT_EQ(pc::GetVector(0x60), (pc::FarPtr{0, 0}));
    KillAndWait(pid);
  }
}

TEST_F(PopstoreProgramTest, StopWithNoCopyInstalls) {
  const auto r = Run("popstore", {"STOP"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kInstalled);
  EXPECT_EQ(LiveResidents().size(), 1u);
}

TEST_F(PopstoreProgramTest, StopRefusedWhileAnotherProgramHoldsTheKeyboard) {
  Install();
  const pc::FarPtr ours = pc::GetVector(pc::kVectorKeyboard);
  pc::SetVector(pc::kVectorKeyboard, pc::FarPtr{0x9000, 0x0040});
  auto r = Run("popstore", {"STOP"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Cannot de-install Pop-up -- other TSRs have been loaded\n");
  EXPECT_EQ(LiveResidents().size(), 1u);
  pc::SetVector(pc::kVectorKeyboard, ours);  // the other program chains on
  pc::StoreByteAtomic(pc::kShiftState, pc::kShiftAlt);
  EXPECT_TRUE(pc::KeyboardInterrupt(pc::kScanKeypadPlus, 0));  // held
  Run("popstore", {"GO"});
  EXPECT_FALSE(pc::KeyboardInterrupt(pc::kScanKeypadPlus, 0));
}

TEST_F(PopstoreProgramTest, FreeSixtyAndACopyOnSixtyOneInstallsASecondCopy) {
  pc::SetVector(0x60, pc::FarPtr{0x9000, 0x0010});
  Install();
  const pc::FarPtr on61 = pc::GetVector(0x61);
  EXPECT_NE(on61, (pc::FarPtr{0, 0}));
  pc::SetVector(0x60, pc::FarPtr{0, 0});
  const auto r = Run("popstore");
  EXPECT_EQ(r.out, kInstalled);
  EXPECT_EQ(LiveResidents().size(), 2u);
  EXPECT_NE(pc::GetVector(0x60), (pc::FarPtr{0, 0}));
  EXPECT_EQ(pc::GetVector(0x61), on61);
}

TEST_F(PopstoreProgramTest, AllUserVectorsTakenRefusesToInstall) {
  for (int v = 0x60; v <= 0x67; ++v) pc::SetVector(v, pc::FarPtr{0x9000, 0x0010});
  const auto r = Run("popstore");
  EXPECT_EQ(r.status, kStatusAllVectorsTaken);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "popstore: the user interrupt vectors 60h-67h are all in use by other programs; not "
            "installed\n");
  EXPECT_TRUE(LiveResidents().empty());
}

TEST_F(PopstoreProgramTest, FullChainCursorToTableToCanvas) {
  Install();
  pc::PokeByte(pc::kCursorPage0, 11);  // column 12
  pc::PokeByte(pc::kCursorRow, 4);     // row 5
  ASSERT_EQ(Run("savepos").status, 0);
  ASSERT_EQ(ReadFile("CANVAS.DAT"), "12\r\n5\r\n");
  ASSERT_EQ(Run("putmail").status, 0);
  const std::uint16_t data = ResidentData();
  ASSERT_TRUE(WaitUntil(
      [&] { return pc::LoadByteAtomic(handoff::MailboxAt(data).flag) == handoff::kFlagIdle; }));
  WriteFile("CANVAS.DAT", "something else\r\n");
  std::string value, error;
  ASSERT_EQ(MailLookup("12", &value, 2000, &error), kMailOk) << error;
  EXPECT_EQ(value, "5");
  EXPECT_EQ(ReadFile("CANVAS.DAT"), "5\r\n");
  // A key that is not there leaves CANVAS.DAT as it was.
  EXPECT_EQ(MailLookup("13", &value, 2000, &error), kMailNotFound);
  EXPECT_EQ(ReadFile("CANVAS.DAT"), "5\r\n");
}

TEST_F(PopstoreProgramTest, StaleMemoryFileAfterStopIsRefusedByPutmail) {
  Install();
  ASSERT_EQ(Run("popstore", {"STOP"}).status, 0);
  WriteFile("CANVAS.DAT", "k\r\nv\r\n");
  const auto r = Run("putmail");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "putmail: no resident popstore owns the mailbox addresses in MEMORY.DAT\n");
}

TEST_F(PopstoreProgramTest, DeadResidentIsTakenBackByWhoeverMeetsIt) {
  const pc::FarPtr keyboard = pc::GetVector(pc::kVectorKeyboard);
  const pc::FarPtr tick = pc::GetVector(pc::kVectorTimerTick);
  Install();
  KillAndWait(LiveResidents()[0].pid);
  WriteFile("CANVAS.DAT", "k\r\nv\r\n");
  // putmail: one line, non-zero, nothing stored.
  auto r = Run("putmail");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "putmail: no resident popstore owns the mailbox addresses in MEMORY.DAT\n");
  // A control run reports the death and takes the copy back.
  r = Run("popstore", {"HOLD"});
  EXPECT_EQ(r.status, kStatusNoResident);
  EXPECT_EQ(r.err,
            "popstore: the resident copy had died; its vectors and memory were taken back\n");
  EXPECT_EQ(pc::GetVector(pc::kVectorKeyboard), keyboard);
  EXPECT_EQ(pc::GetVector(pc::kVectorTimerTick), tick);
  EXPECT_EQ(pc::GetVector(0x60), (pc::FarPtr{0, 0}));
  std::string why;
  EXPECT_TRUE(ChainIsSound(&why)) << why;
  // And a plain run installs afresh.
  Install();
}

TEST_F(PopstoreProgramTest, KeyThroughADeadResidentPassesOnAndTakesItBack) {
  const pc::FarPtr keyboard = pc::GetVector(pc::kVectorKeyboard);
  Install();
  KillAndWait(LiveResidents()[0].pid);
  EXPECT_TRUE(pc::KeyboardInterrupt(pc::kScanA, 'a'));
  EXPECT_EQ(pc::GetVector(pc::kVectorKeyboard), keyboard);
  std::string out;
  EXPECT_FALSE(pc::SoftwareInterrupt(0x60, 2, &out));
  EXPECT_EQ(out, "no resident program owns interrupt 60h");
}

}  // namespace
}  // namespace vorna::resident
