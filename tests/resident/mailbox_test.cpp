// The mailbox's clients against a real resident popstore: the client lock
// and its bounded wait, requests withdrawn when the resident does not take
// them, look-ups that leave CANVAS.DAT to the resident, answers in the
// directory of the program that asked, and hand-off data the resident must
// not trust.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "handoff/handoff_files.h"
#include "handoff/mailbox_protocol.h"
#include "handoff/putmail.h"
#include "handoff/resident_data.h"
#include "platform/dos/current_directory.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"
#include "resident/mail_client.h"
#include "resident/popstore.h"
#include "resident/store.h"
#include "tests/resident/resident_fixture.h"

namespace vorna::resident {
namespace {

const std::vector<std::string> kFastTick = {"VORNA_TICK_HZ=200"};

class MailboxTest : public ResidentProgramTest {
 protected:
  void SetUp() override {
    ResidentProgramTest::SetUp();
    const auto r = Run("popstore", {}, kFastTick);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(LiveResidents().size(), 1u);
    pid_ = LiveResidents()[0].pid;
  }
  void TearDown() override {
    kill(pid_, SIGCONT);
    ResidentProgramTest::TearDown();
  }
  resident::ResidentData& Table() { return DataAt(ResidentData()); }
  // A subdirectory of the test's directory.
  std::string Sub(const std::string& name) {
    const std::string path = dir() + "/" + name;
    std::filesystem::create_directories(path);
    return path;
  }
  std::string ReadIn(const std::string& dir, const std::string& name) {
    return testing::RunBuiltProgram("/bin/cat", {dir + "/" + name}, "", dir).out;
  }
  int pid_ = 0;
};

// A client that took the client lock and then stopped (Ctrl-Z): the others
// wait a bounded time, then say who holds it; once it is gone, nobody waits.
TEST_F(MailboxTest, StoppedLockHolderIsNamedAndADeadOneBlocksNobody) {
  const pid_t holder = fork();
  if (holder == 0) {
    const int fd = open(handoff::ClientLockPath().c_str(), O_RDWR | O_CREAT, 0600);
    flock(fd, LOCK_EX);
    const std::string me = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || write(fd, me.data(), me.size()) < 0) _exit(1);
    raise(SIGSTOP);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, WUNTRACED), holder);
  ASSERT_TRUE(WIFSTOPPED(status));
  std::string error;
  EXPECT_EQ(MailStore("k", "v", 2000, &error, 300), kMailLockTimeout);
  EXPECT_NE(error.find("pid " + std::to_string(holder) + ", stopped"), std::string::npos) << error;
  EXPECT_EQ(FindEntry(Table(), "k"), -1);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(MailStore("k", "v", 2000, &error, 300), kMailOk) << error;
}

// The resident stopped: the client reports it at once with the way out, and
// nothing it asked for happens when the resident runs again.
TEST_F(MailboxTest, RequestsToAStoppedResidentAreNotCarriedOutLater) {
  std::string error, value;
  ASSERT_EQ(MailStore("present", "yes", 2000, &error), kMailOk) << error;
  WriteFile("CANVAS.DAT", "before\r\n");
  kill(pid_, SIGSTOP);
  ASSERT_TRUE(WaitUntil([&] {
    return ReadIn("/proc/" + std::to_string(pid_), "stat").find(") T ") != std::string::npos;
  }));
  EXPECT_EQ(MailStore("late", "value", 300, &error), kMailTimeout);
  EXPECT_NE(error.find("is stopped"), std::string::npos) << error;
  EXPECT_NE(error.find("vorna reset"), std::string::npos) << error;
  EXPECT_EQ(MailLookup("present", &value, 300, &error), kMailTimeout);
  kill(pid_, SIGCONT);
  EXPECT_EQ(MailStore("after", "x", 2000, &error), kMailOk) << error;  // a tick has run
  EXPECT_EQ(FindEntry(Table(), "late"), -1);
  EXPECT_EQ(ReadFile("CANVAS.DAT"), "before\r\n");
}

// A look-up of a key that is not there leaves CANVAS.DAT alone: not a byte
// written, not even its time stamp moved.
TEST_F(MailboxTest, LookupNeverWritesCanvasItself) {
  WriteFile("CANVAS.DAT", "typed line\r\n");
  const timespec old_times[2] = {{946684800, 0}, {946684800, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, "CANVAS.DAT", old_times, 0), 0);
  std::string error, value;
  EXPECT_EQ(MailLookup("absent", &value, 2000, &error), kMailNotFound) << error;
  struct stat st {};
  ASSERT_EQ(stat("CANVAS.DAT", &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 946684800);
  EXPECT_EQ(ReadFile("CANVAS.DAT"), "typed line\r\n");
  // A key that is there: the resident writes the answer, the client prints it.
  ASSERT_EQ(MailStore("empty", "", 2000, &error), kMailOk) << error;
  EXPECT_EQ(MailLookup("empty", &value, 2000, &error), kMailOk) << error;
  EXPECT_EQ(value, "");
  EXPECT_EQ(ReadFile("CANVAS.DAT"), "\r\n");
}

// The answer lands in the directory of the program that asked, never in the
// directory the resident was installed from.
TEST_F(MailboxTest, AnswerLandsInTheAskersDirectory) {
  std::string error;
  ASSERT_EQ(MailStore("colour", "red", 2000, &error), kMailOk) << error;
  WriteFile("CANVAS.DAT", "resident's own\r\n");
  const std::string b = Sub("B");
  const auto r = testing::RunBuiltProgram("vorna", {"mail", "lookup", "colour"}, "", b);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "red\n");
  EXPECT_EQ(ReadIn(b, "CANVAS.DAT"), "red\r\n");
  EXPECT_EQ(ReadFile("CANVAS.DAT"), "resident's own\r\n");
}

// Clients take the mailbox in the order they came: while one client holds
// the lock, five more arrive one after another; the resident's table shows
// the order their stores were served in.
TEST_F(MailboxTest, ClientsTakeTheMailboxInTheOrderTheyCame) {
  const int held = open(handoff::ClientLockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  std::vector<std::thread> clients;
  for (int i = 0; i < 5; ++i) {
    const std::uint64_t before = pc::image().host.next_mail_ticket;
    clients.emplace_back([i] {
      std::string error;
      EXPECT_EQ(MailStore("c" + std::to_string(i), "v", 5000, &error), kMailOk) << error;
    });
    ASSERT_TRUE(WaitUntil([&] { return pc::image().host.next_mail_ticket != before; }));
  }
  close(held);
  for (std::thread& t : clients) t.join();
  ASSERT_EQ(Table().last_index, 4);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(KeyOf(Table().table[i]), "c" + std::to_string(i));
}

// A look-up asked from a directory other users can write gets a clear
// refusal, and nothing is written there.
TEST_F(MailboxTest, AnswerIsNotWrittenWhereOthersCanWrite) {
  std::string error;
  ASSERT_EQ(MailStore("colour", "red", 2000, &error), kMailOk) << error;
  const std::string shared = Sub("shared");
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const auto r = testing::RunBuiltProgram("vorna", {"mail", "lookup", "colour"}, "", shared);
  EXPECT_EQ(r.status, kMailIoError);
  EXPECT_NE(r.err.find("can be written by other users"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(shared + "/CANVAS.DAT"));
}

// Every program records where it runs; a SHELL child's directory does not
// outlive the child.
TEST_F(MailboxTest, ProgramsRecordTheMachinesCurrentDirectory) {
  const std::string b = Sub("B");
  ASSERT_EQ(testing::RunBuiltProgram("savepos", {}, "", b).status, 0);
  std::string recorded;
  ASSERT_TRUE(dos::ReadCurrentDirectory(&recorded));
  EXPECT_EQ(recorded, b);
  Sub("B/C");
  WriteFile("B/go.sh", "cd C && exec " + testing::BinPath("savepos") + "\n");
  WriteFile("shell.bas", "SHELL \"sh\" \"go.sh\"\n");
  const auto r = testing::RunBuiltProgram("vorna", {"run", dir() + "/shell.bas"}, "", b);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadIn(b, "C/CANVAS.DAT"), "1\r\n1\r\n");  // savepos ran in C ...
  ASSERT_TRUE(dos::ReadCurrentDirectory(&recorded));
  EXPECT_EQ(recorded, b);  // ... and the machine's directory is the parent's again
}

// MEMORY.DAT may name only the three mailbox fields: addresses elsewhere in
// the live copy (LastIndex, the saved vectors) are refused, the resident
// lives on with its table.
TEST_F(MailboxTest, CraftedMemoryFileIsRefusedAndTheTableKept) {
  std::string error, value;
  ASSERT_EQ(MailStore("kept", "value", 2000, &error), kMailOk) << error;
  const std::string s = std::to_string(ResidentData());
  WriteFile("MEMORY.DAT", s + "\r\n29400\r\n" + s + "\r\n29402\r\n" + s + "\r\n29913\r\n");
  WriteFile("CANVAS.DAT", "k\r\n\x01\x80\r\n");
  auto r = Run("putmail");
  EXPECT_EQ(r.status, handoff::kNoResidentStatus);
  EXPECT_EQ(r.err, "putmail: no resident popstore owns the mailbox addresses in MEMORY.DAT\n");
  r = Run("vorna", {"mail", "store", "x", "y"});
  EXPECT_EQ(r.status, kMailNoResident);
  EXPECT_EQ(r.err,
            "vorna mail: MEMORY.DAT names addresses of the resident popstore that are not its "
            "mailbox; nothing stored\n");
  EXPECT_EQ(Table().last_index, 0);
  EXPECT_EQ(LiveResidents().size(), 1u);
  unlink("MEMORY.DAT");
  EXPECT_EQ(MailLookup("kept", &value, 2000, &error), kMailOk) << error;
  EXPECT_EQ(value, "value");
}

// A LastIndex that is no index of the table (written into the image by
// anyone) is taken as the empty table's, never used to index.
TEST_F(MailboxTest, BadLastIndexInTheImageDoesNotCrashTheResident) {
  std::string error;
  for (const std::int16_t bad :
       {std::int16_t{-32767}, std::int16_t{-2}, std::int16_t{102}, std::int16_t{32000}}) {
    SCOPED_TRACE(bad);
    Table().last_index = bad;
    EXPECT_EQ(MailStore("k", "v", 2000, &error), kMailOk) << error;
    EXPECT_EQ(Table().last_index, 0);
    EXPECT_EQ(LiveResidents().size(), 1u);
  }
  Table().table[0].key.length = 200;  // a key length beyond its field
  EXPECT_EQ(MailStore("k", "w", 2000, &error), kMailOk) << error;
  EXPECT_EQ(LiveResidents().size(), 1u);
}

// A resident that is alive but does not answer (stopped, or its socket
// deleted): keys pass it by after one short wait, the user is told once and
// how to recover, control runs fail at once with the same hint.
TEST_F(MailboxTest, StoppedResidentIsPassedOverAndNamedOnce) {
  kill(pid_, SIGSTOP);
  ASSERT_TRUE(WaitUntil([&] { return pc::ProcessStopped(pid_); }));
  WriteFile("CANVAS.DAT", "1\r\n1\r\n");
  auto r = testing::RunBuiltProgram("basrun", {}, "ABCDEFGH\r", dir());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile("CANVAS.DAT"), "ABCDEFGH\r\n");
  const std::string told = "(pid " + std::to_string(pid_) +
                           ") is stopped; it is passed over. "
                           "`vorna reset` recovers the machine.\n";
  const auto first = r.err.find(told);
  EXPECT_NE(first, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(told, first + 1), std::string::npos) << r.err;  // once
  r = Run("popstore", {"HOLD"});
  EXPECT_EQ(r.status, kStatusNoResident);
  EXPECT_EQ(r.err,
            "popstore: the resident program on interrupt 60h is stopped; `vorna reset` recovers "
            "the machine\n");
}

TEST_F(MailboxTest, ResidentListensAgainWhenItsSocketIsDeleted) {
  const std::string socket = LiveResidents()[0].socket_path;
  ASSERT_EQ(unlink(socket.c_str()), 0);
  EXPECT_TRUE(WaitUntil([&] { return access(socket.c_str(), F_OK) == 0; }));
  const auto r = Run("popstore", {"HOLD"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Pop up routine suspended\n");
}

}  // namespace
}  // namespace vorna::resident
