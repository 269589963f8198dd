// Installation, the hooks, the pop-up and the command handler of a copy
// claimed inside the test process: its vectors lead into its code segment
// and the interrupts raised here are served by it in-process.
#include "resident/hooks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "handoff/handoff_files.h"
#include "platform/console/console.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"
#include "resident/popstore.h"
#include "tests/resident/resident_fixture.h"

namespace vorna::resident {
namespace {

constexpr pc::FarPtr kForeign{0x9000, 0x0123};  // another program's handler
constexpr std::uint8_t kKeypadPlus = 0x4E;
constexpr std::uint8_t kPopupAttr = 0x1E;

pc::FarPtr VectorsOf(int n) { return pc::GetVector(n); }

class ClaimTest : public testing::MachineTest {
 protected:
  Claim ClaimNow() {
    pc::Lock lock;
    return FindOrClaimVector();
  }
};

TEST_F(ClaimTest, FirstFreeVectorIsClaimedAndPublished) {
  const pc::FarPtr tick_before = VectorsOf(pc::kVectorTimerTick);
  const Claim c = ClaimNow();
  ASSERT_EQ(c.result, FindResult::kClaimed);
  EXPECT_EQ(c.vector, 0x60);
  const std::uint16_t code = c.psp + kCodeFromPsp;
  const std::uint16_t data = c.psp + kDataFromPsp;
  EXPECT_EQ(VectorsOf(0x60), (pc::FarPtr{code, kCommandHandlerOffset}));
  EXPECT_EQ(VectorsOf(pc::kVectorTimerTick), (pc::FarPtr{code, kMailboxTickOffset}));
  EXPECT_EQ(DataAt(data).tick_at_install, tick_before);
  EXPECT_TRUE(handoff::SignatureAt(data));
  EXPECT_EQ(DataAt(data).last_index, -1);
  EXPECT_EQ(pc::PeekByte(pc::FarPtr{data, handoff::kMailboxFlagOffset}), 'i');
  const std::string s = std::to_string(data);
  EXPECT_EQ(ReadFile("MEMORY.DAT"),
            s + "\r\n29400\r\n" + s + "\r\n29402\r\n" + s + "\r\n29658\r\n");
  const pc::McbInfo block = pc::ReadMcb(static_cast<std::uint16_t>(c.psp - 1));
  EXPECT_EQ(block.owner, c.psp);
  EXPECT_EQ(block.paragraphs, kProgramParagraphs);
  // A second look finds the copy by its signature.
  const Claim again = ClaimNow();
  EXPECT_EQ(again.result, FindResult::kFound);
  EXPECT_EQ(again.vector, 0x60);
}

TEST_F(ClaimTest, VectorsTakenByOthersAreSkippedUpToTheFirstFreeOne) {
  pc::SetVector(0x60, kForeign);
  pc::SetVector(0x61, kForeign);
  const Claim c = ClaimNow();
  ASSERT_EQ(c.result, FindResult::kClaimed);
  EXPECT_EQ(c.vector, 0x62);
}

TEST_F(ClaimTest, FreeSixtyWithACopyOnSixtyOneClaimsSixty) {
  pc::SetVector(0x60, kForeign);
  ASSERT_EQ(ClaimNow().vector, 0x61);
  pc::SetVector(0x60, pc::FarPtr{0, 0});  // the other program let go of 60h
  const Claim second = ClaimNow();
  ASSERT_EQ(second.result, FindResult::kClaimed);
  EXPECT_EQ(second.vector, 0x60);
}

TEST_F(ClaimTest, AllEightVectorsTakenRefusesWithoutChangingAnything) {
  for (int v = 0x60; v <= 0x67; ++v) pc::SetVector(v, kForeign);
  const pc::FarPtr tick = VectorsOf(pc::kVectorTimerTick);
  EXPECT_EQ(ClaimNow().result, FindResult::kAllTaken);
  EXPECT_EQ(VectorsOf(pc::kVectorTimerTick), tick);
  EXPECT_EQ(pc::ReadMcb(pc::kFirstMcbSegment).owner, 0);
  EXPECT_EQ(ReadFile("MEMORY.DAT"), "");
}

TEST_F(ClaimTest, MemoryFileFailureLeavesVectorsAndMemoryAlone) {
  ASSERT_EQ(mkdir((dir() + "/MEMORY.DAT").c_str(), 0700), 0);
  const pc::FarPtr tick = VectorsOf(pc::kVectorTimerTick);
  const Claim c = ClaimNow();
  EXPECT_EQ(c.result, FindResult::kIoError);
  EXPECT_EQ(c.io_error, 5);
  EXPECT_EQ(VectorsOf(pc::kVectorTimerTick), tick);
  EXPECT_EQ(VectorsOf(0x60), (pc::FarPtr{0, 0}));
  EXPECT_EQ(pc::ReadMcb(pc::kFirstMcbSegment).owner, 0);
  EXPECT_EQ(pc::ReadMcb(pc::kFirstMcbSegment).type, 'Z');
}

TEST(ControlCodeTest, OnlyLettersAreUpperCased) {
  const struct {
    const char* parameter;
    std::uint16_t code;
  } rows[] = {{"STOP", 1}, {"stop", 1},  {"Stop", 1}, {"HOLD", 2}, {"hOlD", 2}, {"go", 3},
              {"GO", 3},   {"STOPP", 0}, {"STO", 0},  {" GO", 0},  {"", 0},     {"G0", 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.parameter);
    EXPECT_EQ(ControlCode(row.parameter), row.code);
  }
}

// A copy installed and hooked, served by this process.
class HooksTest : public testing::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    before_keyboard_ = VectorsOf(pc::kVectorKeyboard);
    before_idle_ = VectorsOf(pc::kVectorIdle);
    before_tick_ = VectorsOf(pc::kVectorTimerTick);
    pc::PokeWord(pc::kCurrentProcess, 0x0777);  // the shell's PSP, say
    pc::Lock lock;
    const Claim c = FindOrClaimVector();
    ASSERT_EQ(c.result, FindResult::kClaimed);
    psp_ = c.psp;
    RegisterHotkey(psp_, kPopupAttr);
    HookVectors(psp_);
    BecomeResident(psp_);
  }
  void TearDown() override {
    pc::ServeInProcess(0, nullptr);
    MachineTest::TearDown();
  }
  ResidentData& data() { return DataAt(static_cast<std::uint16_t>(psp_ + kDataFromPsp)); }
  std::uint16_t code() const { return static_cast<std::uint16_t>(psp_ + kCodeFromPsp); }
  bool Key(std::uint8_t scan, std::uint8_t shift) {
    pc::StoreByteAtomic(pc::kShiftState, shift);
    const bool passed = pc::KeyboardInterrupt(scan, 0);
    pc::StoreByteAtomic(pc::kShiftState, 0);
    return passed;
  }
  std::string Command(std::uint16_t code) {
    std::string out;
    EXPECT_TRUE(pc::SoftwareInterrupt(0x60, code, &out));
    return out;
  }

  std::uint16_t psp_ = 0;
  pc::FarPtr before_keyboard_;
  pc::FarPtr before_idle_;
  pc::FarPtr before_tick_;
};

TEST_F(HooksTest, HookVectorsLeadIntoTheCodeSegment) {
  EXPECT_EQ(VectorsOf(pc::kVectorTimerTick), (pc::FarPtr{code(), kTimerHookOffset}));
  EXPECT_EQ(VectorsOf(pc::kVectorKeyboard), (pc::FarPtr{code(), kKeyboardHookOffset}));
  EXPECT_EQ(VectorsOf(pc::kVectorIdle), (pc::FarPtr{code(), kIdleHookOffset}));
  EXPECT_EQ(data().previous_tick, (pc::FarPtr{code(), kMailboxTickOffset}));
  EXPECT_EQ(data().previous_keyboard, before_keyboard_);
  // The current process word of the DOS data was found, and handed back.
  ASSERT_EQ(data().process_place_count, 1);
  EXPECT_EQ(data().process_places[0], pc::kCurrentProcess.offset);
  EXPECT_EQ(pc::PeekWord(pc::kCurrentProcess), 0x0777);
  EXPECT_EQ(data().nesting_depth, -1);
}

// A nesting depth written into the image by anyone is no reason to miss
// the outermost entry for ever.
TEST_F(HooksTest, ImpossibleNestingDepthIsTakenAsOutside) {
  for (const std::int16_t bad : {std::int16_t{-32768}, std::int16_t{-2}, std::int16_t{32767}}) {
    SCOPED_TRACE(bad);
    data().nesting_depth = bad;
    data().interrupted_stack = pc::FarPtr{};
    EXPECT_TRUE(Key(0x1E, 0));
    EXPECT_EQ(data().interrupted_stack, data().own_stack);  // entered as the outermost
    EXPECT_EQ(data().nesting_depth, -1);
  }
}

// Saved handlers that lead back into the copy's own hooks come from the
// image, not from the copy: the loop is cut and the copy lives on.
TEST_F(HooksTest, SavedVectorsLeadingBackIntoOwnHooksAreCut) {
  const pc::FarPtr timer{code(), kTimerHookOffset};
  const pc::FarPtr keyboard{code(), kKeyboardHookOffset};
  const pc::FarPtr idle{code(), kIdleHookOffset};
  const struct {
    const char* chain;
    pc::FarPtr tick, key, idle;
  } rows[] = {
      {"1Ch to its own hook", timer, before_keyboard_, before_idle_},
      {"09h to its own hook", data().previous_tick, keyboard, before_idle_},
      {"28h to its own hook", data().previous_tick, before_keyboard_, idle},
      {"1Ch and 09h to each other", keyboard, timer, before_idle_},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.chain);
    data().previous_tick = row.tick;
    data().previous_keyboard = row.key;
    data().previous_idle = row.idle;
    TimerTick();
    const bool key_passed = Key(0x1E, 0);
    pc::IdleInterrupt();
    EXPECT_EQ(key_passed, row.key.segment != code());  // a cut chain passes no key on
    EXPECT_EQ(data().nesting_depth, -1);
  }
}

TEST_F(HooksTest, HotkeyIsAltKeypadPlusOnly) {
  const struct {
    const char* name;
    std::uint8_t scan;
    std::uint8_t shift;
    bool hold;
    bool passes;
  } rows[] = {
      {"Alt + keypad +", kKeypadPlus, pc::kShiftAlt, false, false},
      {"Ctrl + Alt + keypad +", kKeypadPlus, pc::kShiftAlt | pc::kShiftCtrl, false, false},
      {"keypad + alone", kKeypadPlus, 0, false, true},
      {"Ctrl + keypad +", kKeypadPlus, pc::kShiftCtrl, false, true},
      {"release of keypad +", kKeypadPlus | 0x80, pc::kShiftAlt, false, true},
      {"Alt + another key", 0x1E, pc::kShiftAlt, false, true},
      {"held: Alt + keypad + passes", kKeypadPlus, pc::kShiftAlt, true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    data().popup_request = 0;
    data().hold_flag = row.hold ? 1 : 0;
    EXPECT_EQ(Key(row.scan, row.shift), row.passes);
    EXPECT_EQ(data().popup_request, row.passes ? 0 : 1);
    EXPECT_EQ(data().nesting_depth, -1);
  }
}

TEST_F(HooksTest, HotkeyDuringThePopupIsConsumedWithoutARequest) {
  data().popup_active = 1;
  EXPECT_FALSE(Key(kKeypadPlus, pc::kShiftAlt));
  EXPECT_EQ(data().popup_request, 0);
}

TEST_F(HooksTest, TickPopsUpWhenDosIsNotBusy) {
  for (int c = 1; c <= 80; ++c) {
    pc::TextMemory()[(c - 1) * 2] = '.';
    pc::TextMemory()[(c - 1) * 2 + 1] = 0x07;
  }
  const pc::FarPtr critical = VectorsOf(pc::kVectorCriticalError);
  ASSERT_FALSE(Key(kKeypadPlus, pc::kShiftAlt));
  TimerTick();
  EXPECT_EQ(data().popup_request, 0);
  EXPECT_EQ(Row(1), "Hello, world" + std::string(68, '.'));
  EXPECT_EQ(AttrAt(1, 1), kPopupAttr);
  EXPECT_EQ(AttrAt(12, 1), kPopupAttr);
  EXPECT_EQ(AttrAt(13, 1), 0x07);
  EXPECT_EQ(console::WhereX(), 13);  // the cursor stays after the text
  EXPECT_EQ(VectorsOf(pc::kVectorCriticalError), critical);
  EXPECT_EQ(pc::PeekWord(pc::kCurrentProcess), 0x0777);
  EXPECT_EQ(data().popup_active, 0);
  EXPECT_EQ(data().nesting_depth, -1);
}

TEST_F(HooksTest, InsideDosOnlyTheIdleInterruptPopsUp) {
  ASSERT_FALSE(Key(kKeypadPlus, pc::kShiftAlt));
  pc::RaiseBusy();  // this process is inside DOS
  TimerTick();
  EXPECT_EQ(data().popup_request, 1);
  EXPECT_EQ(Row(1), "");
  pc::IdleInterrupt();
  EXPECT_EQ(data().popup_request, 0);
  EXPECT_EQ(Row(1), "Hello, world");
  pc::LowerBusy();
  // With DOS not busy the idle interrupt leaves a request to the tick.
  ASSERT_FALSE(Key(kKeypadPlus, pc::kShiftAlt));
  pc::IdleInterrupt();
  EXPECT_EQ(data().popup_request, 1);
}

TEST_F(HooksTest, PopupRunsWithoutAProcessPlace) {
  data().process_place_count = 0;
  ASSERT_FALSE(Key(kKeypadPlus, pc::kShiftAlt));
  TimerTick();
  EXPECT_EQ(Row(1), "Hello, world");
  EXPECT_EQ(pc::PeekWord(pc::kCurrentProcess), 0x0777);
}

TEST_F(HooksTest, TickServesTheMailboxThroughTheChain) {
  handoff::StoreCountedText(handoff::MailboxAt(psp_ + kDataFromPsp).key, "k");
  handoff::StoreCountedText(handoff::MailboxAt(psp_ + kDataFromPsp).value, "v");
  pc::StoreByteAtomic(handoff::MailboxAt(psp_ + kDataFromPsp).flag, 's');
  TimerTick();
  EXPECT_EQ(pc::LoadByteAtomic(handoff::MailboxAt(psp_ + kDataFromPsp).flag), 'i');
  EXPECT_EQ(data().last_index, 0);
}

TEST_F(HooksTest, HoldAndGoPrintTheirMessagesEveryTime) {
  console::GotoXY(1, 3);
  EXPECT_EQ(Command(kCodeGo), "Pop up routine restarted\n");  // GO without HOLD
  EXPECT_EQ(Command(kCodeHold), "Pop up routine suspended\n");
  EXPECT_EQ(data().hold_flag, 1);
  EXPECT_EQ(Command(kCodeHold), "Pop up routine suspended\n");
  EXPECT_TRUE(Key(kKeypadPlus, pc::kShiftAlt));
  EXPECT_EQ(Command(kCodeGo), "Pop up routine restarted\n");
  EXPECT_EQ(data().hold_flag, 0);
  EXPECT_FALSE(Key(kKeypadPlus, pc::kShiftAlt));
  EXPECT_EQ(Command(9), "");
  EXPECT_EQ(Row(3), "Pop up routine restarted");
  EXPECT_EQ(Row(4), "Pop up routine suspended");
  EXPECT_EQ(data().nesting_depth, -1);
}

TEST_F(HooksTest, StopPutsEverythingBackAndFreesTheMemory) {
  EXPECT_EQ(Command(kCodeStop), "... Pop up routine removed from memory\n");
  EXPECT_TRUE(Unloaded());
  EXPECT_EQ(VectorsOf(pc::kVectorKeyboard), before_keyboard_);
  EXPECT_EQ(VectorsOf(pc::kVectorIdle), before_idle_);
  EXPECT_EQ(VectorsOf(pc::kVectorTimerTick), before_tick_);
  EXPECT_EQ(VectorsOf(0x60), (pc::FarPtr{0, 0}));
  const pc::McbInfo first = pc::ReadMcb(pc::kFirstMcbSegment);
  EXPECT_EQ(first.owner, 0);
  EXPECT_EQ(first.type, 'Z');
  EXPECT_NE(ReadFile("MEMORY.DAT"), "");
}

TEST_F(HooksTest, StopRefusedWhenAnotherProgramHookedTheKeyboard) {
  pc::SetVector(pc::kVectorKeyboard, kForeign);
  EXPECT_EQ(Command(kCodeStop), "Cannot de-install Pop-up -- other TSRs have been loaded\n");
  EXPECT_FALSE(Unloaded());
  EXPECT_EQ(data().hold_flag, 1);
  EXPECT_EQ(VectorsOf(pc::kVectorTimerTick), (pc::FarPtr{code(), kTimerHookOffset}));
  EXPECT_EQ(VectorsOf(0x60), (pc::FarPtr{code(), kCommandHandlerOffset}));
  EXPECT_EQ(pc::ReadMcb(static_cast<std::uint16_t>(psp_ - 1)).owner, psp_);
  // The other program chains on to popstore: the hotkey stays suspended until GO.
  pc::SetVector(pc::kVectorKeyboard, pc::FarPtr{code(), kKeyboardHookOffset});
  EXPECT_TRUE(Key(kKeypadPlus, pc::kShiftAlt));
  Command(kCodeGo);
  EXPECT_FALSE(Key(kKeypadPlus, pc::kShiftAlt));
}

}  // namespace
}  // namespace vorna::resident
