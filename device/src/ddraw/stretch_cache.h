// Stretched pictures kept between blits: a frame stretches the same pictures
// to the same sizes as the frame before (the background of a small screen,
// the note heads at each distance), so the whole stretched picture is kept
// and a repeated stretch becomes a plain copy from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <device/types.h>

#include "backend/pixel_view.h"

namespace device::gfx {

// What a stretched picture depends on. `stamp` names the source's contents:
// it changes whenever they may have, and is never given to other contents.
struct StretchKey {
  uint64_t stamp = 0;
  LONG left = 0, top = 0, right = 0, bottom = 0;  // the source rectangle
  int64_t destWidth = 0, destHeight = 0;
  int bitsPerPixel = 0;
  bool operator==(const StretchKey&) const = default;
};

struct StretchKeyHash {
  size_t operator()(const StretchKey& k) const;
};

class StretchCache {
 public:
  // At most `budget` bytes of pictures, none bigger than `largest`.
  StretchCache(size_t budget, size_t largest);

  enum class Found {
    Kept,   // `view` holds the stretched picture
    Make,   // `view` is storage for it: the caller stretches into it, then it is kept
    Never,  // too big, or not asked for before: the caller stretches directly
  };
  // A picture is kept from its second stretch on, so a source whose contents
  // change between stretches never pays for keeping them.
  Found find(const StretchKey& key, PixelView& view);
  size_t bytes() const { return bytes_; }
  // The slot that remembers the last entry found under `key`, shared by
  // keys of one hash.
  static size_t recentSlot(const StretchKey& key);

 private:
  struct Entry {
    std::unique_ptr<uint8_t[]> pixels;
    size_t size = 0;
    uint64_t lastUse = 0;  // while in a slot, the slot's is the newer
  };
  // The kept entry last found under a key, in one slot per hash, with its
  // pixels and its last use: most of a frame's lookups repeat one of the
  // frame before, and then touch one slot rather than the table and its
  // nodes. A slot is one cache line, the only one such a lookup reads.
  struct alignas(64) Recent {
    StretchKey key;
    uint8_t* pixels = nullptr;  // the entry's, which names it; null for none
    uint64_t lastUse = 0;
  };
  static_assert(sizeof(Recent) == 64);
  static constexpr size_t kRecentSlots = 1024;
  Recent& recent(const StretchKey& key) { return recent_[recentSlot(key)]; }
  // Puts `entry` in the slot of `key`; the entry it replaces keeps its last use.
  Recent& remember(const StretchKey& key, const Entry& entry);
  uint64_t lastUse(const StretchKey& key, const Entry& entry) const;
  // The slot that holds the entry kept under `key`, or null.
  Recent* findKept(const StretchKey& key);
  void evictFor(size_t size);

  size_t budget_, largest_, bytes_ = 0;
  uint64_t clock_ = 0;
  std::unordered_map<StretchKey, Entry, StretchKeyHash> kept_;
  std::unordered_set<StretchKey, StretchKeyHash> seen_;
  // On the heap, as the cache itself is thread-local.
  std::vector<Recent> recent_ = std::vector<Recent>(kRecentSlots);
};

}  // namespace device::gfx
