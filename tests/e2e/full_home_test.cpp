// The real program on a device home whose disk is full (writes fail with
// ENOSPC): it plays on, its state files keep exactly what they held, no
// temporary file is left behind, and every write that failed is told once on
// standard error. The same run with room to spare changes both files and
// tells nothing, so the keys did ask for the writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_folder.h"
#include "support/text_file.h"

namespace {

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::writeFile;

const std::string kRegistry =
    "# Device registry: root, key, value name and DWORD, separated by tabs.\n"
    "HKEY_CURRENT_USER\tControlPanel\\SoundCategories\\Ring\tInitVol\t0x00000000\n";
const std::string kVolume = "0xDDDDDDDD\n";

// Mounts a small file system on the home, puts the state files in, fills
// the rest when asked, runs the program, and copies the home out before the
// mount goes with the namespace.
const char kScript[] = R"(home=$1; out=$2; fill=$3; shift 3
mount -t tmpfs -o size=512k,mode=0755 beatwick-full "$home" || exit 97
cp "$out/seed/registry.txt" "$out/seed/volume.txt" "$home/" || exit 98
[ "$fill" = full ] && cat /dev/zero > "$home/filler" 2>/dev/null
"$@"; status=$?
rm -f "$home/filler"; cp -a "$home/." "$out/after/"; exit $status)";

size_t count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

bool mountNamespaces() {
  return geteuid() == 0 && std::system("unshare -m --propagation private true 2>/dev/null") == 0;
}

TEST(FullHome, StateFilesKeepWhatTheyHeldAndEveryFailedWriteIsTold) {
  if (!mountNamespaces()) GTEST_SKIP() << "needs root and mount namespaces for a file system of its own";
  struct Case {
    const char* disk;
    bool full;
  };
  for (Case c : {Case{"room", false}, Case{"full", true}}) {
    SCOPED_TRACE(c.disk);
    test_support::TempFolder folder("beatwick-full-home");
    const fs::path home = folder / "home", seed = folder / "seed", after = folder / "after";
    for (const fs::path& f : {home, seed, after}) fs::create_directories(f);
    writeFile(seed, "registry.txt", kRegistry);
    writeFile(seed, "volume.txt", kVolume);
    // Two steps down: each writes the volume, and the first sets the ring's
    // level it finds at 0 in the registry.
    const std::string keys = writeFile(folder.path(), "keys.txt", "100 key 118\n200 key 118\n");
    test_support::Child run({"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c", kScript,
                             "sh", home.string(), folder.string(), c.disk,
                             std::string(BEATWICK_BIN_DIR) + "/beatwick", "--headless", "--until", "1000",
                             "--device-home", home.string(), "--input", keys});
    EXPECT_EQ(run.wait(30000), 0) << run.output();
    const std::string told = run.output();

    const std::string lost = ": No space left on device; it keeps what it held before";
    if (c.full) {
      EXPECT_EQ(readFile(after / "volume.txt"), kVolume);
      EXPECT_EQ(readFile(after / "registry.txt"), kRegistry);
    } else {
      EXPECT_EQ(readFile(after / "volume.txt"), "0xBBBBBBBB\n");
      EXPECT_NE(readFile(after / "registry.txt").find("InitVol\t0x00000001"), std::string::npos);
    }
    const int once = c.full ? 1 : 0;
    EXPECT_EQ(count(told, "device: cannot write " + (home / "volume.txt").string() + lost), once) << told;
    EXPECT_EQ(count(told, "device: cannot write " + (home / "registry.txt").string() + lost), once) << told;
    EXPECT_EQ(count(told, "device: cannot list this copy's window in "), once) << told;
    const fs::path log = home / "storage/Program Files/beatwick/log.txt";
    EXPECT_EQ(count(told, "device: " + log.string() + " is on a full disk"), once) << told;
    for (const auto& entry : fs::recursive_directory_iterator(after))
      EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();
  }
}

}  // namespace
