// The shared machine image: locating, validating, mapping and powering on.
#include "platform/pc/machine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/common/halt.h"

namespace vorna::pc {
namespace {

struct Mapping {
  int fd = -1;
  Image* image = nullptr;
  std::string path;
};

Mapping& mapping() {
  static Mapping m;
  return m;
}

// The controlling terminal's device number (field 7 of /proc/self/stat), so
// that every program started from one terminal shares one machine even when
// its standard streams are pipes.
unsigned long ControllingTerminal() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string state;
  long ppid = 0, pgrp = 0, session = 0;
  unsigned long tty = 0;
  rest >> state >> ppid >> pgrp >> session >> tty;
  return tty;
}

bool CheckPrivate(const struct stat& st, const std::string& what, std::string* error) {
  if (st.st_uid != geteuid()) {
    *error = what + " belongs to another user; refusing to use it";
    return false;
  }
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    *error = what + " is open to other users (mode " + mode + "); refusing to use it";
    return false;
  }
  return true;
}

bool ValidImage(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size != static_cast<off_t>(sizeof(Image))) return false;
  HostArea host;
  if (pread(fd, &host, sizeof host, offsetof(Image, host)) != static_cast<ssize_t>(sizeof host)) {
    return false;
  }
  return std::memcmp(host.magic, kMagic, sizeof kMagic) == 0 && host.version == kLayoutVersion &&
         host.image_bytes == sizeof(Image);
}

int& LockDepth() {
  static int depth = 0;
  return depth;
}
std::recursive_mutex& LockMutex() {
  static std::recursive_mutex m;
  return m;
}

}  // namespace

namespace {
std::string DefaultDirectory() {
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && *run != '\0') {
    return std::string(run) + "/vorna";
  }
  return "/tmp/vorna-" + std::to_string(geteuid());
}
}  // namespace

std::string DefaultImagePath() {
  if (const char* env = std::getenv("VORNA_MACHINE"); env != nullptr && *env != '\0') return env;
  const std::string dir = DefaultDirectory();
  const unsigned long tty = ControllingTerminal();
  std::string name = tty == 0 ? "notty" : "tty-" + std::to_string(tty);
  return dir + "/" + name + ".img";
}

bool Attach(const std::string& path, std::string* error) {
  Detach();
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  // The per-user directory is created private and must stay so; an image
  // named by the user may live in any directory of theirs.
  if (dir == DefaultDirectory()) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      *error = "cannot create the machine directory " + dir + ": " + std::strerror(errno);
      return false;
    }
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      *error = "the machine directory " + dir + " is not a directory";
      return false;
    }
    if (!CheckPrivate(st, "the machine directory " + dir, error)) return false;
  }

  bool created = false;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    created = true;
  } else if (errno == EEXIST) {
    fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  }
  if (fd < 0) {
    *error = "cannot open the machine image " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "the machine image " + path + " is not a regular file";
    close(fd);
    return false;
  }
  if (!CheckPrivate(st, "the machine image " + path, error)) {
    close(fd);
    return false;
  }

  flock(fd, LOCK_EX);
  bool power_on = false;
  if (!ValidImage(fd)) {
    if (fstat(fd, &st) == 0 && st.st_size != 0 && !created) {
      std::fprintf(stderr,
                   "vorna: %s was not a machine image of this version; a new machine was "
                   "powered on in its place\n",
                   path.c_str());
      // Never write through a foreign file: put a fresh one in its place.
      const std::string fresh = path + ".new";
      const int nfd = open(fresh.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (nfd < 0 || rename(fresh.c_str(), path.c_str()) != 0) {
        *error = "cannot replace the machine image " + path + ": " + std::strerror(errno);
        if (nfd >= 0) close(nfd);
        flock(fd, LOCK_UN);
        close(fd);
        return false;
      }
      flock(fd, LOCK_UN);
      close(fd);
      fd = nfd;
      flock(fd, LOCK_EX);
    }
    if (ftruncate(fd, 0) != 0 || ftruncate(fd, sizeof(Image)) != 0) {
      *error = "cannot size the machine image " + path + ": " + std::strerror(errno);
      flock(fd, LOCK_UN);
      close(fd);
      return false;
    }
    power_on = true;
  }
  void* p = mmap(nullptr, sizeof(Image), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    *error = "cannot map the machine image " + path + ": " + std::strerror(errno);
    flock(fd, LOCK_UN);
    close(fd);
    return false;
  }
  auto& m = mapping();
  m.fd = fd;
  m.image = static_cast<Image*>(p);
  m.path = path;
  if (power_on) PowerOn();
  flock(fd, LOCK_UN);
  return true;
}

bool attached() { return mapping().image != nullptr; }
const std::string& image_path() { return mapping().path; }

Image& image() {
  auto& m = mapping();
  if (m.image == nullptr) {
    std::string error;
    if (!Attach(DefaultImagePath(), &error)) {
      std::fprintf(stderr, "vorna: %s\n", error.c_str());
      dos::Terminate(1);
    }
  }
  return *m.image;
}

void Detach() {
  auto& m = mapping();
  if (m.image != nullptr) munmap(m.image, sizeof(Image));
  if (m.fd >= 0) close(m.fd);
  m = Mapping{};
}

void PowerOn() {
  Image& im = *mapping().image;
  std::memset(im.memory, 0, sizeof im.memory);
  for (int n = 0; n < 256; ++n) SetVector(n, PowerOnVector(n));
  PokeByte(kVideoMode, kVideoModeText);
  PokeWord(kScreenColumns, kTextColumns);
  PokeWord(kCursorShape, 0x0607);
  PokeWord(kFirstMcbWord, kFirstMcbSegment);
  std::uint8_t* text = TextMemory();
  for (int i = 0; i < kTextBytes; i += 2) {
    text[i] = ' ';
    text[i + 1] = 0x07;
  }
  // One free block spanning conventional memory.
  const FarPtr mcb{kFirstMcbSegment, 0};
  PokeByte(mcb, 'Z');
  PokeWord(FarPtr{kFirstMcbSegment, 1}, 0);
  PokeWord(FarPtr{kFirstMcbSegment, 3},
           static_cast<std::uint16_t>(kMemoryTopSegment - kFirstMcbSegment - 1));
  std::memset(im.frame, 0, sizeof im.frame);
  for (int i = 0; i < 16; ++i) im.palette[i] = static_cast<std::uint8_t>(i);
  im.host = HostArea{};
  std::memcpy(im.host.magic, kMagic, sizeof kMagic);
  im.host.version = kLayoutVersion;
  im.host.image_bytes = sizeof(Image);
}

std::uint8_t* Pointer(FarPtr p) { return image().memory + (p.linear().value & (kMemoryBytes - 1)); }
std::uint8_t PeekByte(FarPtr p) { return *Pointer(p); }
void PokeByte(FarPtr p, std::uint8_t v) { *Pointer(p) = v; }
std::uint16_t PeekWord(FarPtr p) {
  const FarPtr hi{p.segment, static_cast<std::uint16_t>(p.offset + 1)};
  return static_cast<std::uint16_t>(PeekByte(p) | (PeekByte(hi) << 8));
}
void PokeWord(FarPtr p, std::uint16_t v) {
  PokeByte(p, static_cast<std::uint8_t>(v & 0xFF));
  PokeByte(FarPtr{p.segment, static_cast<std::uint16_t>(p.offset + 1)},
           static_cast<std::uint8_t>(v >> 8));
}
std::uint8_t LoadByteAtomic(FarPtr p) { return __atomic_load_n(Pointer(p), __ATOMIC_ACQUIRE); }
void StoreByteAtomic(FarPtr p, std::uint8_t v) {
  __atomic_store_n(Pointer(p), v, __ATOMIC_RELEASE);
}

FarPtr GetVector(int n) {
  auto* slot = reinterpret_cast<std::uint32_t*>(image().memory + (n & 0xFF) * 4);
  const std::uint32_t raw = __atomic_load_n(slot, __ATOMIC_ACQUIRE);  // offset low, segment high
  return FarPtr{static_cast<std::uint16_t>(raw >> 16), static_cast<std::uint16_t>(raw & 0xFFFF)};
}
void SetVector(int n, FarPtr handler) {
  auto* slot = reinterpret_cast<std::uint32_t*>(image().memory + (n & 0xFF) * 4);
  __atomic_store_n(slot, (static_cast<std::uint32_t>(handler.segment) << 16) | handler.offset,
                   __ATOMIC_RELEASE);
}

std::uint8_t* TextMemory() { return Pointer(FarPtr{kTextSegment, 0}); }

Lock::Lock() {
  LockMutex().lock();
  image();
  if (LockDepth()++ == 0) {
    while (flock(mapping().fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}
Lock::~Lock() {
  if (--LockDepth() == 0) flock(mapping().fd, LOCK_UN);
  LockMutex().unlock();
}

McbInfo ReadMcb(std::uint16_t header) {
  McbInfo info;
  info.segment = header;
  info.type = static_cast<char>(PeekByte(FarPtr{header, 0}));
  info.owner = PeekWord(FarPtr{header, 1});
  info.paragraphs = PeekWord(FarPtr{header, 3});
  return info;
}

namespace {
void WriteMcb(std::uint16_t header, char type, std::uint16_t owner, std::uint16_t paragraphs) {
  PokeByte(FarPtr{header, 0}, static_cast<std::uint8_t>(type));
  PokeWord(FarPtr{header, 1}, owner);
  PokeWord(FarPtr{header, 3}, paragraphs);
}

// Joins runs of free blocks into one.
void MergeFree() {
  std::uint16_t seg = PeekWord(kFirstMcbWord);
  for (int guard = 0; guard < 0x10000; ++guard) {
    McbInfo a = ReadMcb(seg);
    if (a.type != 'M') return;
    const auto next = static_cast<std::uint16_t>(seg + a.paragraphs + 1);
    const McbInfo b = ReadMcb(next);
    if (a.owner == 0 && b.owner == 0 && (b.type == 'M' || b.type == 'Z')) {
      WriteMcb(seg, b.type, 0, static_cast<std::uint16_t>(a.paragraphs + b.paragraphs + 1));
      continue;
    }
    seg = next;
  }
}
}  // namespace

std::uint16_t AllocateBlock(std::uint16_t paragraphs, std::uint16_t owner) {
  Lock lock;
  std::uint16_t found = 0;
  WalkBlocks([&](const McbInfo& b) {
    if (b.owner != 0 || b.paragraphs < paragraphs) return true;
    if (b.paragraphs > paragraphs) {
      const auto rest = static_cast<std::uint16_t>(b.segment + paragraphs + 1);
      WriteMcb(rest, b.type, 0, static_cast<std::uint16_t>(b.paragraphs - paragraphs - 1));
      WriteMcb(b.segment, 'M', owner, paragraphs);
    } else {
      WriteMcb(b.segment, b.type, owner, paragraphs);
    }
    found = static_cast<std::uint16_t>(b.segment + 1);
    return false;
  });
  return found;
}

bool FreeBlock(std::uint16_t segment) {
  Lock lock;
  bool freed = false;
  WalkBlocks([&](const McbInfo& b) {
    if (b.segment + 1 != segment) return true;
    WriteMcb(b.segment, b.type, 0, b.paragraphs);
    freed = true;
    return false;
  });
  if (freed) MergeFree();
  return freed;
}

}  // namespace vorna::pc
