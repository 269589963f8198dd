// The shared virtual PC: one memory image per console, mapped by every
// program of the suite.
//
// The image holds the first MiB of the real-mode address space (vectors,
// BIOS data, DOS data with its busy byte, the memory control block chain,
// colour text memory at B800h), then the graphics adapter's frame buffer and
// palette, then a host area (magic, layout version, table of resident
// programs). A far address segment:offset is byte segment*16+offset of the
// image, so addresses published in files are real addresses.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/pc/keyboard.h"       // IWYU pragma: export
#include "platform/pc/machine_state.h"  // IWYU pragma: export

namespace vorna::pc {

// A linear address inside the first MiB.
struct Linear {
  std::uint32_t value = 0;
};

// A real-mode far pointer.
struct FarPtr {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  [[nodiscard]] constexpr Linear linear() const {
    return Linear{(static_cast<std::uint32_t>(segment) << 4) + offset};
  }
  [[nodiscard]] constexpr std::uint32_t packed() const {
    return (static_cast<std::uint32_t>(segment) << 16) | offset;
  }
  static constexpr FarPtr FromPacked(std::uint32_t v) {
    return FarPtr{static_cast<std::uint16_t>(v >> 16), static_cast<std::uint16_t>(v & 0xFFFF)};
  }
  friend constexpr bool operator==(FarPtr a, FarPtr b) = default;
};

// ---- Fixed places of the PC ------------------------------------------------
inline constexpr std::uint32_t kMemoryBytes = 0x100000;

inline constexpr std::uint16_t kBiosDataSegment = 0x0040;
inline constexpr FarPtr kShiftState{0x0040, 0x0017};     // keyboard shift byte
inline constexpr FarPtr kVideoMode{0x0040, 0x0049};      // current video mode
inline constexpr FarPtr kScreenColumns{0x0040, 0x004A};  // word: columns
inline constexpr FarPtr kCursorPage0{0x0040, 0x0050};    // byte column, byte row (0-based)
inline constexpr FarPtr kCursorRow{0x0040, 0x0051};      // its row byte
inline constexpr FarPtr kCursorShape{0x0040, 0x0060};    // word: end line, start line
inline constexpr FarPtr kTickCount{0x0040, 0x006C};      // dword: timer ticks

// The operating system's data: busy byte, current process word and the list
// of lists, whose preceding word holds the first memory control block.
inline constexpr std::uint16_t kDosSegment = 0x0070;
inline constexpr FarPtr kBusyByte{0x0070, 0x0100};
inline constexpr FarPtr kCurrentProcess{0x0070, 0x0330};
inline constexpr FarPtr kListOfLists{0x0070, 0x0026};
inline constexpr FarPtr kFirstMcbWord{0x0070, 0x0024};

inline constexpr std::uint16_t kFirstMcbSegment = 0x0100;
inline constexpr std::uint16_t kMemoryTopSegment = 0xA000;  // end of conventional memory

inline constexpr std::uint16_t kTextSegment = 0xB800;
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kTextBytes = kTextColumns * kTextRows * 2;  // 4000

inline constexpr std::uint16_t kBiosCodeSegment = 0xF000;

inline constexpr std::uint8_t kVideoModeText = 0x03;
inline constexpr std::uint8_t kVideoModeGraphics = 0x12;

inline constexpr int kGraphicsWidth = 640;
inline constexpr int kGraphicsHeight = 480;

// Power-on value of interrupt vector n: a BIOS handler in F000h (0000:0000
// for the user vectors 60h-67h).
constexpr FarPtr PowerOnVector(int n) {
  if (n >= 0x60 && n <= 0x67) return FarPtr{0, 0};
  return FarPtr{kBiosCodeSegment, static_cast<std::uint16_t>(0xE000 + n * 8)};
}

// ---- Host area --------------------------------------------------------------
inline constexpr int kMaxResidents = 8;

// One resident program living in the image (popstore's background process).
struct ResidentEntry {
  std::int32_t pid = 0;            // 0: slot free
  std::uint64_t start_time = 0;    // process start time (clock ticks since boot)
  std::uint16_t psp_segment = 0;   // its program segment prefix
  std::uint16_t code_segment = 0;  // vectors it hooks point into this segment
  std::uint16_t data_segment = 0;
  std::uint16_t reserved = 0;
  char socket_path[108] = {};  // where interrupts are delivered to it
};

// A process that has the busy byte raised, and by how much, so that a
// process that dies inside a DOS service does not leave the machine busy.
// The byte is always the sum of the live holders' shares: nobody raises it
// without a record, and `steps` (odd while its share and the byte change)
// lets whoever takes back the shares of the dead see a consistent sum.
inline constexpr int kMaxBusyHolders = 16;
struct BusyHolder {
  std::int32_t pid = 0;          // 0: slot free
  std::uint32_t depth = 0;       // its share of the busy byte
  std::uint64_t start_time = 0;  // 0 while the slot is being claimed
  std::uint32_t steps = 0;       // bumped before and after each change of the share
  std::uint32_t reserved = 0;
};

// A resident that did not answer a key or idle interrupt in time: every
// program passes it over (its hooks are skipped, keys go on to the BIOS)
// until the resident, answering again, clears the mark.
struct PassedOverResident {
  std::int32_t pid = 0;  // 0: none
  std::uint32_t reserved = 0;
  std::uint64_t start_time = 0;
};

// The mailbox's clients in line for the client lock, served in the order
// they took their tickets, so that no client waits behind later ones.
inline constexpr int kMaxMailWaiters = 32;
struct MailWaiter {
  std::int32_t pid = 0;    // 0: slot free
  std::uint32_t mark = 0;  // tells the places of one process apart
  std::uint64_t start_time = 0;
  std::uint64_t ticket = 0;  // 0 while the slot is being claimed
};

struct HostArea {
  char magic[8] = {};
  std::uint32_t version = 0;
  std::uint32_t image_bytes = 0;
  ResidentEntry residents[kMaxResidents] = {};
  std::uint8_t cursor_hidden = 0;  // 1 while a program hid the cursor
  std::uint8_t pad[7] = {};
  std::uint64_t screen_serial = 0;  // bumped by writers outside the foreground program
  BusyHolder busy_holders[kMaxBusyHolders] = {};
  PassedOverResident passed_over = {};
  std::uint64_t next_mail_ticket = 0;
  MailWaiter mail_line[kMaxMailWaiters] = {};
};

struct Image {
  std::uint8_t memory[kMemoryBytes];
  std::uint8_t frame[kGraphicsWidth * kGraphicsHeight];  // palette index per pixel
  std::uint8_t palette[16];                              // colour number of each entry
  HostArea host;
};

inline constexpr char kMagic[8] = {'V', 'O', 'R', 'N', 'A', 'P', 'C', '\0'};
inline constexpr std::uint32_t kLayoutVersion = 3;

static_assert(offsetof(Image, frame) == kMemoryBytes);
static_assert(offsetof(Image, host) % 8 == 0);
static_assert(sizeof(ResidentEntry) == 136);

// ---- Opening the machine -----------------------------------------------------

// The image path this process uses: $VORNA_MACHINE, else one image per
// controlling terminal in $XDG_RUNTIME_DIR/vorna/ or /tmp/vorna-<uid>/.
std::string DefaultImagePath();

// The user's private directory of the suite ($XDG_RUNTIME_DIR/vorna/ or
// /tmp/vorna-<uid>/), created mode 0700 when missing. False with *error when
// it is not a directory, belongs to another user or is open to others.
// Residents keep their sockets there, wherever the image lives.
bool PrivateDirectory(std::string* dir, std::string* error);

// Maps the image at `path`. Nothing there: a machine is powered on and put
// there. An image of this suite of another layout version, or damaged, is
// replaced by a fresh one (checked again under the lock, so racing programs
// replace it once). Returns false with a message in *error, touching
// nothing, when the file is not an image of this suite, when the image or
// its directory belongs to another user or can be written by others, or when
// it cannot be opened.
bool Attach(const std::string& path, std::string* error);

// Thrown by image() when no image is attached and the default one cannot be
// attached: the program's main reports `message` and ends with status 1.
struct NoMachine {
  std::string message;
};

namespace detail {
// image()'s first use: attaches to DefaultImagePath() or throws NoMachine.
Image& AttachDefaultImage();
}  // namespace detail

// Attaches to DefaultImagePath() on first use (throwing NoMachine when that
// is refused); programs attach at start so that this never happens late.
// Every accessor below calls it; the console reads the image for every
// character written, so the attached case is inline.
inline Image& image() {
  Image* const attached = Machine().image;
  return attached != nullptr ? *attached : detail::AttachDefaultImage();
}
bool attached();
const std::string& image_path();

// Detaches (unmaps) the image; the next access attaches again.
void Detach();

// Puts the mapped machine (or the given image) in its power-on state.
void PowerOn();
void PowerOnImage(Image& im);

// ---- Memory access ------------------------------------------------------------
// Into the image; wraps at 1 MiB like the 8086.
inline std::uint8_t* Pointer(FarPtr p) {
  return image().memory + (p.linear().value & (kMemoryBytes - 1));
}
inline std::uint8_t PeekByte(FarPtr p) { return *Pointer(p); }
void PokeByte(FarPtr p, std::uint8_t v);
std::uint16_t PeekWord(FarPtr p);
void PokeWord(FarPtr p, std::uint16_t v);

// Atomic single loads and stores for bytes and words that other processes
// read (mailbox flag, busy byte, shift byte, vectors).
std::uint8_t LoadByteAtomic(FarPtr p);
void StoreByteAtomic(FarPtr p, std::uint8_t v);

// The busy byte (0070:0100) raised and lowered by this process, which is
// recorded as a holder in the host area while its share is non-zero. With
// every holder slot taken by a live program, RaiseBusy waits for one to
// free: a share without a record could never be taken back.
void RaiseBusy();
void LowerBusy();
// Takes back what holders that died left of the busy byte (a program killed
// inside a DOS service, even between recording its share and raising the
// byte): the byte becomes the sum of the live holders' shares. For whoever
// waits for the byte to drop; takes the image's lock. Returns the busy byte
// afterwards.
std::uint8_t ReleaseBusyOfDeadHolders();

FarPtr GetVector(int n);
void SetVector(int n, FarPtr handler);

// The 4000 bytes at B800:0000.
inline std::uint8_t* TextMemory() { return Pointer(FarPtr{kTextSegment, 0}); }

// ---- The image's lock ---------------------------------------------------------
// Held for multi-step changes (claiming vectors, memory blocks). A process
// that dies holding it releases it (flock on the image file). Re-entrant
// within one process.
class Lock {
 public:
  Lock();
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  MachineState* machine_;
};

// ---- Memory control blocks ------------------------------------------------------
struct McbInfo {
  std::uint16_t segment = 0;  // the header's segment; the block starts at segment+1
  char type = 'Z';            // 'M' or 'Z' (last)
  std::uint16_t owner = 0;    // 0: free
  std::uint16_t paragraphs = 0;
};

// Allocates a block of `paragraphs` for `owner` (first fit); returns the
// block's segment (header + 1) or 0 when no free block is large enough.
std::uint16_t AllocateBlock(std::uint16_t paragraphs, std::uint16_t owner);
// Frees the block starting at `segment` (header + 1) and merges free
// neighbours; false when no block starts there.
bool FreeBlock(std::uint16_t segment);
// Calls fn for each header of the chain, from the first, while it returns true.
template <typename Fn>
void WalkBlocks(Fn fn);
McbInfo ReadMcb(std::uint16_t header_segment);

}  // namespace vorna::pc

namespace vorna::pc {
// The chain is read from the shared image, so it is walked defensively: a
// block that does not lead strictly upwards and below the top of
// conventional memory ends the walk (a damaged chain cannot loop).
template <typename Fn>
void WalkBlocks(Fn fn) {
  std::uint32_t seg = PeekWord(kFirstMcbWord);
  while (seg < kMemoryTopSegment) {
    const McbInfo info = ReadMcb(static_cast<std::uint16_t>(seg));
    if (info.type != 'M' && info.type != 'Z') return;
    if (!fn(info)) return;
    if (info.type == 'Z') return;
    seg += std::uint32_t{info.paragraphs} + 1;
  }
}
}  // namespace vorna::pc
