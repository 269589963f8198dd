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
#include <mutex>

#include "platform/pc/private_directory.h"

namespace vorna::pc {
namespace {

MachineState g_default_machine;

// What a file at the image's path holds. Only an image of this suite (its
// magic in the host area) is ever replaced; anything else is the user's.
enum class ImageKind { kValid, kStale, kForeign };

ImageKind Classify(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return ImageKind::kForeign;
  HostArea host;
  const auto at = static_cast<off_t>(offsetof(Image, host));
  if (st.st_size < at + static_cast<off_t>(sizeof host.magic) ||
      pread(fd, &host, sizeof host, at) < static_cast<ssize_t>(sizeof host.magic) ||
      std::memcmp(host.magic, kMagic, sizeof kMagic) != 0) {
    return ImageKind::kForeign;
  }
  const bool current = st.st_size == static_cast<off_t>(sizeof(Image)) &&
                       host.version == kLayoutVersion && host.image_bytes == sizeof(Image);
  return current ? ImageKind::kValid : ImageKind::kStale;
}

}  // namespace

// Constant-initialised (an address), so that Machine() needs no guard even
// before main.
MachineState* detail::g_machine = &g_default_machine;

namespace {

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A directory that others may write lets them swap the image (or anything
// beside it) under the programs' feet.
bool CheckDirectoryTrusted(const std::string& path, const std::string& dir, std::string* error) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) {
    *error = "cannot open the machine image " + path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *error = "the machine image's directory " + dir + " is not a directory";
    return false;
  }
  if (st.st_uid != geteuid() && st.st_uid != 0) {
    *error = "the machine image's directory " + dir +
             " belongs to another user; choose a directory of your own";
    return false;
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    *error = "the machine image's directory " + dir + " can be written by other users (mode " +
             mode + "); choose a directory only you can write";
    return false;
  }
  return true;
}

// Makes a powered-on image under a fresh name in `dir` (mode 0600, never
// through an existing name) and returns that name, or "" with *error.
std::string MakeFreshImage(const std::string& dir, std::string* error) {
  std::string name = dir + "/.vorna-image-XXXXXX";
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot create a machine image in " + dir + ": " + std::strerror(errno);
    return "";
  }
  // The blocks are allocated before the file is mapped: a sparse file on a
  // full disk would fault (SIGBUS) at the first store of the power-on.
  bool ok = fchmod(fd, 0600) == 0;
  if (ok) {
    const int e = posix_fallocate(fd, 0, sizeof(Image));
    if (e != 0) errno = e;
    ok = e == 0;
  }
  if (ok) {
    void* p = mmap(nullptr, sizeof(Image), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ok = p != MAP_FAILED;
    if (ok) {
      PowerOnImage(*static_cast<Image*>(p));
      munmap(p, sizeof(Image));
    }
  }
  if (!ok) {
    *error = "cannot create a machine image in " + dir + ": " + std::strerror(errno);
    close(fd);
    unlink(name.c_str());
    return "";
  }
  close(fd);
  return name;
}

// Powers a new machine on under another name and links it into place, so
// the path never shows a half-made image; link fails when another program
// was quicker, and then its image is used (true either way).
bool LinkFreshImage(const std::string& path, const std::string& dir, std::string* error) {
  const std::string fresh = MakeFreshImage(dir, error);
  if (fresh.empty()) return false;
  const bool linked = link(fresh.c_str(), path.c_str()) == 0;
  const int e = errno;
  unlink(fresh.c_str());
  if (!linked && e != EEXIST) {
    *error = "cannot create the machine image " + path + ": " + std::strerror(e);
    return false;
  }
  return true;
}

// The image at `path` (open as `fd`, `st` its status) is a regular file of
// the user's that no one else can write; else `fd` is closed.
bool TrustedImageFile(int fd, const struct stat& st, const std::string& path, std::string* error) {
  if (!S_ISREG(st.st_mode)) {
    *error = "the machine image " + path + " is not a regular file; it was left untouched";
  } else if (OwnedAndClosed(st, "the machine image " + path, error)) {
    return true;
  }
  close(fd);
  return false;
}

// Replaces the stale image `st` (locked by the caller) with a new machine,
// unless another program replaced it meanwhile and the path leads elsewhere.
bool ReplaceStaleImage(const std::string& path, const struct stat& st, const std::string& dir,
                       std::string* error) {
  struct stat now {};
  if (stat(path.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
    return true;
  }
  const std::string fresh = MakeFreshImage(dir, error);
  if (fresh.empty()) return false;
  if (rename(fresh.c_str(), path.c_str()) != 0) {
    *error = "cannot replace the machine image " + path + ": " + std::strerror(errno);
    unlink(fresh.c_str());
    return false;
  }
  std::fprintf(stderr,
               "vorna: %s was a machine image of another version or damaged; a new machine "
               "was powered on in its place\n",
               path.c_str());
  return true;
}

// Opens the image at `path`, creating a fresh machine when nothing is there
// and replacing an old or damaged image of this suite; returns the open,
// locked descriptor of a valid image, or -1 with *error.
int OpenValidImage(const std::string& path, const std::string& dir, std::string* error) {
  // Each round either finds a valid image or changes what is at the path
  // (creation, replacement, or another program's doing); a few suffice.
  for (int round = 0; round < 8; ++round) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) {
      if (!LinkFreshImage(path, dir, error)) return -1;
      continue;
    }
    if (fd < 0) {
      *error = "cannot open the machine image " + path + ": " + std::strerror(errno);
      return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) st.st_mode = 0;  // read as no regular file
    if (!TrustedImageFile(fd, st, path, error)) return -1;
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    switch (Classify(fd)) {
      case ImageKind::kValid:
        return fd;
      case ImageKind::kForeign:
        *error = path +
                 " is not a machine image of this suite; it was left untouched (remove it, or "
                 "set VORNA_MACHINE to another path)";
        close(fd);
        return -1;
      case ImageKind::kStale:
        break;
    }
    // Checked again under the lock: when another program replaced the image
    // meanwhile, that image is used in the next round.
    const bool replaced = ReplaceStaleImage(path, st, dir, error);
    close(fd);
    if (!replaced) return -1;
  }
  *error = "the machine image " + path + " keeps changing; try again";
  return -1;
}

}  // namespace

bool Attach(const std::string& path, std::string* error) {
  Detach();
  const std::string dir = DirectoryOf(path);
  // The per-user directory is created private and must stay so; an image
  // named by the user must live in a directory that only they can write.
  if (dir == DefaultDirectory()) {
    // Reached only when the private directory could not be settled: the
    // default place is then someone else's, and is never used.
    std::string private_dir;
    if (!PrivateDirectory(&private_dir, error)) return false;
    if (private_dir != dir) {
      *error = "the machine directory " + dir + " is not yours; " + kPrivateDirectoryFix;
      return false;
    }
  } else if (!CheckDirectoryTrusted(path, dir, error)) {
    return false;
  }

  const int fd = OpenValidImage(path, dir, error);
  if (fd < 0) return false;
  void* p = mmap(nullptr, sizeof(Image), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    *error = "cannot map the machine image " + path + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  MachineState& m = Machine();
  m.fd = fd;
  m.image = static_cast<Image*>(p);
  m.path = path;
  flock(fd, LOCK_UN);
  return true;
}

bool attached() { return Machine().image != nullptr; }
const std::string& image_path() { return Machine().path; }

Image& detail::AttachDefaultImage() {
  MachineState& m = Machine();
  if (m.image == nullptr) {
    std::string error;
    if (!Attach(DefaultImagePath(), &error)) throw NoMachine{error};
  }
  return *m.image;
}

void Detach() {
  MachineState& m = Machine();
  if (m.image != nullptr) munmap(m.image, sizeof(Image));
  if (m.fd >= 0) close(m.fd);
  m.fd = -1;
  m.image = nullptr;
  m.path.clear();
}

void PowerOnImage(Image& im) {
  auto poke = [&im](FarPtr p, std::uint8_t v) { im.memory[p.linear().value] = v; };
  auto poke_word = [&poke](FarPtr p, std::uint16_t v) {
    poke(p, static_cast<std::uint8_t>(v & 0xFF));
    poke(FarPtr{p.segment, static_cast<std::uint16_t>(p.offset + 1)},
         static_cast<std::uint8_t>(v >> 8));
  };
  std::memset(im.memory, 0, sizeof im.memory);
  for (int n = 0; n < 256; ++n) {
    const FarPtr v = PowerOnVector(n);
    const auto slot = static_cast<std::uint16_t>(n * 4);
    poke_word(FarPtr{0, slot}, v.offset);
    poke_word(FarPtr{0, static_cast<std::uint16_t>(slot + 2)}, v.segment);
  }
  poke(kVideoMode, kVideoModeText);
  poke_word(kScreenColumns, kTextColumns);
  poke_word(kCursorShape, 0x0607);
  poke_word(kFirstMcbWord, kFirstMcbSegment);
  std::uint8_t* text = im.memory + FarPtr{kTextSegment, 0}.linear().value;
  for (int i = 0; i < kTextBytes; i += 2) {
    text[i] = ' ';
    text[i + 1] = 0x07;
  }
  // One free block spanning conventional memory.
  poke(FarPtr{kFirstMcbSegment, 0}, 'Z');
  poke_word(FarPtr{kFirstMcbSegment, 1}, 0);
  poke_word(FarPtr{kFirstMcbSegment, 3},
            static_cast<std::uint16_t>(kMemoryTopSegment - kFirstMcbSegment - 1));
  std::memset(im.frame, 0, sizeof im.frame);
  for (int i = 0; i < 16; ++i) im.palette[i] = static_cast<std::uint8_t>(i);
  im.host = HostArea{};
  std::memcpy(im.host.magic, kMagic, sizeof kMagic);
  im.host.version = kLayoutVersion;
  im.host.image_bytes = sizeof(Image);
}

void PowerOn() { PowerOnImage(image()); }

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

// The lock keeps the machine it was taken on, so that it is released there
// even if another machine became current meanwhile.
Lock::Lock() : machine_(&Machine()) {
  machine_->lock_mutex.lock();
  image();
  if (machine_->lock_depth++ == 0) {
    while (flock(machine_->fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}
Lock::~Lock() {
  if (--machine_->lock_depth == 0) flock(machine_->fd, LOCK_UN);
  machine_->lock_mutex.unlock();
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
    const std::uint32_t next_linear = std::uint32_t{seg} + a.paragraphs + 1;
    if (next_linear >= kMemoryTopSegment) return;  // a damaged chain: leave it
    const auto next = static_cast<std::uint16_t>(next_linear);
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
