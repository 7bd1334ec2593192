// The cross-process window listing: small text files beside unix sockets in
// the device home. A listing whose socket does not answer belongs to a dead
// process and is removed by whoever finds it.
#include "window/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include <device/options.h>

#include "backend/backend.h"
#include "core/api_call.h"
#include "core/run_state.h"
#include "core/screen.h"
#include "core/utf8.h"
#include "files/regular_file.h"
#include "system/state_file.h"
#include "window/window_table.h"

namespace device::instances {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxRequest = 64;
constexpr size_t kMaxPending = 16;

struct Pending {
  int fd = -1;
  std::string text;
};

// Watches the listening socket and the connections still being read, so that
// an idle program sleeps until another process knocks: it wakes the backend
// once, then watches only for the program's thread to say it has served them.
class Watcher {
 public:
  ~Watcher() { stop(); }
  void start(int listenFd) {
    stop();
    if (pipe2(control_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    listenFd_ = listenFd;
    ready_ = stopping_ = false;
    acceptMore_ = true;
    watched_.clear();
    thread_ = std::thread([this] { run(); });
  }
  void stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard guard(lock_);
      stopping_ = true;
    }
    poke();
    thread_.join();
    close(control_[0]);
    close(control_[1]);
  }
  // The program's thread served the socket; `pending` are the connections
  // still being read. With no room for more, new ones wait in the backlog.
  void watch(const std::vector<Pending>& pending, bool roomForMore) {
    std::vector<int> fds;
    for (const Pending& p : pending) fds.push_back(p.fd);
    std::lock_guard guard(lock_);
    bool changed = ready_ || fds != watched_ || roomForMore != acceptMore_;
    watched_ = std::move(fds);
    acceptMore_ = roomForMore;
    ready_ = false;
    if (changed) poke();
  }

 private:
  void poke() { [[maybe_unused]] ssize_t n = write(control_[1], "x", 1); }

  void run() {
    for (;;) {
      std::vector<pollfd> fds{{control_[0], POLLIN, 0}};
      {
        std::lock_guard guard(lock_);
        if (stopping_) return;
        if (!ready_) {
          fds.push_back({acceptMore_ ? listenFd_ : -1, POLLIN, 0});
          for (int fd : watched_) fds.push_back({fd, POLLIN, 0});
        }
      }
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;  // EINTR
      char drained[64];
      while (read(control_[0], drained, sizeof drained) > 0) {
      }
      bool knocked = false;
      for (size_t i = 1; i < fds.size(); ++i) knocked = knocked || fds[i].revents != 0;
      if (!knocked) continue;
      {
        std::lock_guard guard(lock_);
        ready_ = true;
      }
      backend().wake();
    }
  }

  std::thread thread_;
  std::mutex lock_;  // guards what follows
  std::vector<int> watched_;
  bool ready_ = false;
  bool stopping_ = false;
  bool acceptMore_ = true;
  int listenFd_ = -1;
  int control_[2] = {-1, -1};
};

struct ServerState {
  int lockFd = -1;  // <home>/windows.lock
  bool reserved = false;
  int listenFd = -1;
  std::string socketPath;
  std::string listingPath;
  std::vector<Pending> pending;
  Watcher watcher;
};

ServerState& state() {
  static ServerState instance;
  return instance;
}

fs::path folder() {
  return fs::path(home()) / "windows";
}

std::string lockPath() {
  return home() + "/windows.lock";
}

// After this long a waiting copy says what it waits for; it waits on.
constexpr auto kReserveAnnounce = std::chrono::seconds(10);
constexpr auto kReserveRetry = std::chrono::milliseconds(2);

// The reservation is a POSIX record lock on the whole file, not flock: it
// belongs to the process alone (a forked child never inherits it), the
// kernel lets go of it when the process ends, however it ends, and F_GETLK
// names the process that holds it. So a lock that is held has a live holder.
struct flock wholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

bool tryLock(int fd) {
  struct flock lock = wholeFile(F_WRLCK);
  return ::fcntl(fd, F_SETLK, &lock) == 0;
}

// The process holding the lock, 0 when it is not known (another pid namespace).
pid_t holderOf(int fd) {
  struct flock lock = wholeFile(F_WRLCK);
  if (::fcntl(fd, F_GETLK, &lock) != 0 || lock.l_type == F_UNLCK) return 0;
  return lock.l_pid;
}

// Held from a find that found nothing until the window is listed. A copy
// that finds it held waits for the holder to list its window or end, however
// long that takes: starting meanwhile could make a second game.
bool reserve(ServerState& s) {
  if (s.reserved || s.lockFd < 0) return s.reserved;
  const auto announceAt = std::chrono::steady_clock::now() + kReserveAnnounce;
  bool announced = false;
  while (!tryLock(s.lockFd)) {
    if (errno != EACCES && errno != EAGAIN && errno != EINTR) {
      std::fprintf(stderr, "device: cannot lock %s: %s\n", printable(lockPath()).c_str(),
                   std::strerror(errno));
      return false;
    }
    if (!announced && std::chrono::steady_clock::now() > announceAt) {
      std::fprintf(stderr,
                   "device: another copy (process %d) in %s is starting and has not shown its window; "
                   "waiting for it\n",
                   int(holderOf(s.lockFd)), printable(home()).c_str());
      announced = true;
    }
    std::this_thread::sleep_for(kReserveRetry);
  }
  s.reserved = true;
  return true;
}

void release(ServerState& s) {
  if (!s.reserved) return;
  struct flock lock = wholeFile(F_UNLCK);
  ::fcntl(s.lockFd, F_SETLK, &lock);
  s.reserved = false;
}

std::string socketPathOf(int pid) {
  return (folder() / (std::to_string(pid) + ".sock")).string();
}
std::string listingPathOf(int pid) {
  return (folder() / (std::to_string(pid) + ".window")).string();
}

// A socket's address. A path too long for an address is reached through a
// handle on its folder (/proc/self/fd/N/name), which the holder closes.
class SocketAddress {
 public:
  explicit SocketAddress(const std::string& path) {
    std::memset(&address_, 0, sizeof address_);
    address_.sun_family = AF_UNIX;
    std::string usable = path;
    if (usable.size() >= sizeof address_.sun_path) {
      fs::path p(path);
      folder_ = open(p.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (folder_ < 0) return;
      usable = "/proc/self/fd/" + std::to_string(folder_) + "/" + p.filename().string();
      if (usable.size() >= sizeof address_.sun_path) return;
    }
    std::memcpy(address_.sun_path, usable.c_str(), usable.size() + 1);
    valid_ = true;
  }
  ~SocketAddress() {
    if (folder_ >= 0) close(folder_);
  }
  SocketAddress(const SocketAddress&) = delete;
  SocketAddress& operator=(const SocketAddress&) = delete;
  bool valid() const { return valid_; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address_); }
  socklen_t size() const { return sizeof address_; }

 private:
  sockaddr_un address_;
  int folder_ = -1;
  bool valid_ = false;
};

int connectTo(const std::string& path) {
  SocketAddress address(path);
  if (!address.valid()) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, address.get(), address.size()) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void stopServer(ServerState& s) {
  s.watcher.stop();
  for (Pending& p : s.pending) close(p.fd);
  s.pending.clear();
  if (s.listenFd >= 0) close(s.listenFd);
  s.listenFd = -1;
  std::error_code ec;
  if (!s.listingPath.empty()) fs::remove(s.listingPath, ec);
  if (!s.socketPath.empty()) fs::remove(s.socketPath, ec);
  s.listingPath.clear();
  s.socketPath.clear();
}

bool startServer(ServerState& s) {
  std::error_code ec;
  fs::create_directories(folder(), ec);
  std::string path = socketPathOf(getpid());
  SocketAddress address(path);
  if (!address.valid()) return false;
  fs::remove(path, ec);  // left by an earlier process with our pid
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (bind(fd, address.get(), address.size()) != 0 || listen(fd, 8) != 0) {
    close(fd);
    return false;
  }
  s.listenFd = fd;
  s.socketPath = path;
  s.listingPath = listingPathOf(getpid());
  s.watcher.start(fd);
  return true;
}

// One line a window: id, class and title (UTF-8), tab-separated.
bool writeListing(const ServerState& s, const std::vector<Listed>& windows) {
  std::string text;
  for (const Listed& w : windows)
    text += std::to_string(w.id) + '\t' + utf8(w.className.c_str()) + '\t' + utf8(w.title.c_str()) + '\n';
  std::string why;
  if (system::writeStateFile(s.listingPath, text, &why)) return true;
  static bool told = false;  // a title that changes often must not repeat it
  if (!told)
    std::fprintf(stderr, "device: cannot list this copy's window in %s: %s\n",
                 printable(s.listingPath).c_str(), why.c_str());
  told = true;
  return false;
}

std::vector<Listed> readListing(const fs::path& path) {
  std::vector<Listed> out;
  std::string text, why;
  if (files::readRegular(path.string(), files::kStateFileMax, text, why) != files::Read::Ok) return out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    size_t a = line.find('\t');
    size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos) continue;
    Listed w;
    w.id = static_cast<uint32_t>(std::strtoul(line.substr(0, a).c_str(), nullptr, 10));
    w.className = wide(line.substr(a + 1, b - a - 1));
    w.title = wide(line.substr(b + 1));
    out.push_back(w);
  }
  return out;
}

bool matches(const wchar_t* wanted, const std::wstring& actual) {
  return !wanted || actual == wanted;
}

void handleRequest(const std::string& text, int fd) {
  int pid = 0;
  unsigned id = 0;
  if (std::sscanf(text.c_str(), "raise %u %d", &id, &pid) != 2) return;
  windows::raiseRequested(id, pid);
  const char reply[] = "ok\n";
  [[maybe_unused]] ssize_t sent = send(fd, reply, sizeof reply - 1, MSG_NOSIGNAL);
}

// Reads what a connection sent; true when it is done with.
bool serve(Pending& p) {
  char buffer[kMaxRequest];
  for (;;) {
    ssize_t n = recv(p.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    if (n == 0) return true;
    p.text.append(buffer, static_cast<size_t>(n));
    size_t end = p.text.find('\n');
    if (end != std::string::npos) {
      handleRequest(p.text.substr(0, end), p.fd);
      return true;
    }
    if (p.text.size() > kMaxRequest) return true;
  }
}

std::optional<Remote> findListed(const wchar_t* className, const wchar_t* title) {
  std::error_code ec;
  fs::directory_iterator it(folder(), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (path.extension() != ".window") continue;
    int pid = std::atoi(path.stem().c_str());
    if (pid <= 0 || pid == getpid()) continue;
    std::vector<Listed> listed = readListing(path);
    const Listed* hit = nullptr;
    for (const Listed& w : listed)
      if (matches(className, w.className) && matches(title, w.title)) hit = hit ? hit : &w;
    if (!hit) continue;
    int fd = connectTo(socketPathOf(pid));
    if (fd < 0) {
      std::error_code ignored;
      fs::remove(path, ignored);
      fs::remove(socketPathOf(pid), ignored);
      continue;
    }
    close(fd);
    return Remote{pid, hit->id};
  }
  return std::nullopt;
}

// Empty when the home and its windows folder can be written.
std::string whyUnwritable() {
  std::error_code ec;
  fs::create_directories(folder(), ec);
  if (ec) return ec.message();
  for (const std::string& f : {home(), folder().string()})
    if (::faccessat(AT_FDCWD, f.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return std::strerror(errno);
  return {};
}

}  // namespace

bool openHome(std::string& error) {
  ServerState& s = state();
  closeHome();
  std::string why = whyUnwritable();
  if (why.empty()) s.lockFd = files::openRegular(lockPath(), O_RDWR | O_CREAT | O_NOFOLLOW, 0644, &why);
  if (s.lockFd >= 0) return true;
  error = "cannot write the device home " + home() + ": " + why;
  return false;
}

void closeHome() {
  ServerState& s = state();
  stopServer(s);
  if (s.lockFd >= 0) ::close(s.lockFd);
  s.lockFd = -1;
  s.reserved = false;
}

void publish(const std::vector<Listed>& windows) {
  ServerState& s = state();
  if (windows.empty()) {
    stopServer(s);
    return;
  }
  bool listed = (s.listenFd >= 0 || startServer(s)) && writeListing(s, windows);
  if (!listed) {
    // Still reserved: a copy that cannot be found must not let others start.
    api::record("PublishWindow", FALSE, boolText, [] { return device::quoted(socketPathOf(getpid())); });
    return;
  }
  release(s);
}

void poll() {
  ServerState& s = state();
  if (s.listenFd < 0) return;
  while (s.pending.size() < kMaxPending) {
    int fd = accept4(s.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) break;
    s.pending.push_back(Pending{fd, {}});
  }
  for (size_t i = 0; i < s.pending.size();) {
    if (!serve(s.pending[i])) {
      ++i;
      continue;
    }
    close(s.pending[i].fd);
    s.pending.erase(s.pending.begin() + static_cast<long>(i));
  }
  s.watcher.watch(s.pending, s.pending.size() < kMaxPending);
}

std::optional<Remote> find(const wchar_t* className, const wchar_t* title) {
  ServerState& s = state();
  bool reservedHere = !s.reserved && s.listenFd < 0 && reserve(s);
  std::optional<Remote> found = findListed(className, title);
  if (found && reservedHere) release(s);
  return found;
}

bool raise(const Remote& remote) {
  int fd = connectTo(socketPathOf(remote.pid));
  if (fd < 0) return false;
  std::string request = "raise " + std::to_string(remote.id) + " " + std::to_string(getpid()) + "\n";
  bool ok = send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  close(fd);
  return ok;
}

}  // namespace device::instances
