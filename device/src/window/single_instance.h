// Windows across device processes: a process with a top-level window lists
// it under <device home>/windows/<pid>.window and listens on <pid>.sock;
// others find it there while the socket answers, and ask it to raise.
// A find that finds nothing reserves the home for this process (a lock on
// <device home>/windows.lock, which names its holder) until it lists its
// window or ends, so that of copies started together exactly one creates
// its window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace device::instances {

struct Listed {
  uint32_t id = 0;
  std::wstring className;
  std::wstring title;
};

// Opens the home's window lock at start; false with the reason when the
// home cannot be written (then no copy could ever find this one).
bool openHome(std::string& error);
void closeHome();

// Replaces this process's listing (empty: removed, the socket closed).
void publish(const std::vector<Listed>& windows);
// Accepts waiting raise requests; never blocks. Calls windows::raiseRequested.
void poll();

struct Remote {
  int pid = 0;
  uint32_t id = 0;
};
// A live window of another process; listings of dead processes are removed.
// Waits while another process holds the reservation (a few milliseconds
// while it creates its window), as long as that process lives; a wait of
// over 10 s is told on standard error once.
std::optional<Remote> find(const wchar_t* className, const wchar_t* title);
bool raise(const Remote& remote);

}  // namespace device::instances
