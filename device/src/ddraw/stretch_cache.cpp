// Keeping stretched pictures: admitted on their second use, dropped least
// recently used first when the budget is full.
#include "ddraw/stretch_cache.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "ddraw/pixel_format.h"

namespace device::gfx {
namespace {

// Forgotten first uses are only a missed chance to keep a picture.
constexpr size_t kSeenLimit = 4096;

// The kept picture of `key` at `pixels`, stretched to its size.
PixelView viewOf(const StretchKey& key, uint8_t* pixels) {
  const auto width = static_cast<int>(key.destWidth);
  return PixelView{pixels, width, static_cast<int>(key.destHeight), width * bytesPerPixel(key.bitsPerPixel),
                   key.bitsPerPixel};
}

}  // namespace

size_t StretchKeyHash::operator()(const StretchKey& k) const {
  uint64_t h = k.stamp * 0x9E3779B97F4A7C15u;
  for (int64_t v : {int64_t{k.left}, int64_t{k.top}, int64_t{k.right}, int64_t{k.bottom}, k.destWidth,
                    k.destHeight, int64_t{k.bitsPerPixel}})
    h = (h ^ static_cast<uint64_t>(v)) * 0x9E3779B97F4A7C15u;
  return static_cast<size_t>(h ^ (h >> 29));
}

// One multiply rather than the table's hash: the slot is looked at on every
// blit of a kept stretch. A frame's stretches differ in their source's stamp
// and rectangle and in their size, which the sum spreads over the slots.
size_t StretchCache::recentSlot(const StretchKey& k) {
  const uint64_t mixed = k.stamp + (static_cast<uint64_t>(static_cast<uint32_t>(k.left)) << 8) +
                         (static_cast<uint64_t>(static_cast<uint32_t>(k.top)) << 16) +
                         (static_cast<uint64_t>(static_cast<uint32_t>(k.right)) << 24) +
                         (static_cast<uint64_t>(static_cast<uint32_t>(k.bottom)) << 32) +
                         (static_cast<uint64_t>(k.destWidth) << 40) +
                         (static_cast<uint64_t>(k.destHeight) << 48) + static_cast<uint64_t>(k.bitsPerPixel);
  return static_cast<size_t>((mixed * 0x9E3779B97F4A7C15u) >> 54) % kRecentSlots;
}

StretchCache::StretchCache(size_t budget, size_t largest) : budget_(budget), largest_(largest) {}

StretchCache::Recent& StretchCache::remember(const StretchKey& key, const Entry& entry) {
  Recent& slot = recent(key);
  if (slot.pixels)
    if (auto held = kept_.find(slot.key); held != kept_.end())
      held->second.lastUse = std::max(held->second.lastUse, slot.lastUse);
  slot = Recent{key, entry.pixels.get(), entry.lastUse};
  return slot;
}

uint64_t StretchCache::lastUse(const StretchKey& key, const Entry& entry) const {
  const Recent& slot = recent_[recentSlot(key)];
  return slot.pixels == entry.pixels.get() ? std::max(entry.lastUse, slot.lastUse) : entry.lastUse;
}

StretchCache::Recent* StretchCache::findKept(const StretchKey& key) {
  Recent& slot = recent(key);
  if (slot.pixels && slot.key == key) return &slot;
  auto at = kept_.find(key);
  if (at == kept_.end()) return nullptr;
  return &remember(key, at->second);
}

StretchCache::Found StretchCache::find(const StretchKey& key, PixelView& view) {
  ++clock_;
  if (Recent* kept = findKept(key)) {
    kept->lastUse = clock_;
    view = viewOf(key, kept->pixels);
    return Found::Kept;
  }
  const int bpp = bytesPerPixel(key.bitsPerPixel);
  const auto limit = static_cast<int64_t>(largest_);
  // Each side is checked first so that the product cannot overflow.
  if (key.destWidth > limit || key.destHeight > limit || key.destWidth * key.destHeight * bpp > limit)
    return Found::Never;
  if (seen_.size() >= kSeenLimit) seen_.clear();
  if (seen_.insert(key).second) return Found::Never;
  seen_.erase(key);

  const size_t size = static_cast<size_t>(key.destWidth * key.destHeight * bpp);
  evictFor(size);
  Entry entry;
  entry.pixels.reset(new (std::nothrow) uint8_t[size]);
  if (!entry.pixels) return Found::Never;
  entry.size = size;
  entry.lastUse = clock_;
  view = viewOf(key, entry.pixels.get());
  bytes_ += size;
  remember(key, kept_.emplace(key, std::move(entry)).first->second);
  return Found::Make;
}

void StretchCache::evictFor(size_t size) {
  while (!kept_.empty() && bytes_ + size > budget_) {
    auto oldest = kept_.begin();
    uint64_t oldestUse = lastUse(oldest->first, oldest->second);
    for (auto at = std::next(oldest); at != kept_.end(); ++at)
      if (const uint64_t use = lastUse(at->first, at->second); use < oldestUse) {
        oldest = at;
        oldestUse = use;
      }
    bytes_ -= oldest->second.size;
    if (Recent& slot = recent(oldest->first); slot.pixels == oldest->second.pixels.get()) slot = Recent{};
    kept_.erase(oldest);
  }
}

}  // namespace device::gfx
