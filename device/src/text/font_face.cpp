// Faces through fontconfig and SDL2_ttf, and the cache of rendered strings.
#include "text/font_face.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <cstddef>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

namespace device::text {
namespace {

constexpr size_t kCachedStrings = 128;

std::string findFace(bool bold) {
  std::string file;
  FcPattern* pattern =
      FcNameParse(reinterpret_cast<const FcChar8*>(bold ? "DejaVu Sans:bold" : "DejaVu Sans"));
  if (!pattern) return file;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcChar8* path = nullptr;
  if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
    file = reinterpret_cast<char*>(path);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return file;
}

struct Faces {
  std::mutex lock;
  bool initialised = false;
  bool usable = false;
  std::string files[2];  // regular, bold
  std::map<std::pair<int, bool>, TTF_Font*> open;
  std::unordered_map<std::string, Coverage> rendered;
  std::string key;  // the last string's, kept for its room
  // The string rendered last, found again without building its key: a frame
  // draws the strings of the frame before, and a program mostly one string.
  FontSpec lastRequest;
  std::string lastText;
  const Coverage* last = nullptr;  // in `rendered`, or null

  // At exit, so that the faces and fontconfig's tables are not reported as leaks.
  ~Faces() {
    for (auto& [key, font] : open)
      if (font) TTF_CloseFont(font);
    if (initialised) {
      if (TTF_WasInit()) TTF_Quit();
      FcFini();
    }
  }
};

Faces& faces() {
  static Faces instance;
  return instance;
}

TTF_Font* fontFor(Faces& f, const FontSpec& request) {
  if (!f.initialised) {
    f.initialised = true;
    f.usable = TTF_WasInit() || TTF_Init() == 0;
    f.files[0] = findFace(false);
    f.files[1] = findFace(true);
  }
  if (!f.usable) return nullptr;
  auto key = std::make_pair(std::clamp(request.emPixels, 1, 512), request.bold);
  auto it = f.open.find(key);
  if (it != f.open.end()) return it->second;
  const std::string& file =
      f.files[request.bold ? 1 : 0].empty() ? f.files[0] : f.files[request.bold ? 1 : 0];
  TTF_Font* font = file.empty() ? nullptr : TTF_OpenFont(file.c_str(), key.first);
  if (font) {
    TTF_SetFontKerning(font, 0);  // the advance width is then the sum of the glyphs' advances
    // A face without a bold file is emboldened.
    if (request.bold && f.files[1].empty()) TTF_SetFontStyle(font, TTF_STYLE_BOLD);
  }
  f.open[key] = font;
  return font;
}

// The key of a rendered string, written over `key` so that a cached string
// is found without an allocation.
void writeCacheKey(std::string& key, const FontSpec& request, const std::string& utf8) {
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof digits, request.emPixels).ptr;
  key.assign(digits, static_cast<size_t>(end - digits));
  key += request.bold ? 'b' : 'r';
  key += '|';
  key += utf8;
}

// Drawing then skips the empty stretches between and around the glyphs.
void findRuns(Coverage& c) {
  c.runs.clear();
  c.rowRuns.assign(static_cast<size_t>(c.height) + 1, 0);
  for (int y = 0; y < c.height && c.width > 0; ++y) {
    c.rowRuns[y] = static_cast<uint32_t>(c.runs.size());
    const uint8_t* row = c.alpha.data() + static_cast<size_t>(y) * c.width;
    for (int x = 0; x < c.width;) {
      while (x < c.width && row[x] == 0) ++x;
      int begin = x;
      while (x < c.width && row[x] != 0) ++x;
      if (x > begin) c.runs.push_back({begin, x});
    }
  }
  c.rowRuns[c.height] = static_cast<uint32_t>(c.runs.size());
}

bool renderInto(TTF_Font* font, const std::string& utf8, Coverage& out) {
  int advance = 0, height = 0;
  if (TTF_SizeUTF8(font, utf8.c_str(), &advance, &height) != 0) return false;
  out.advance = advance;
  out.height = TTF_FontHeight(font);
  out.width = 0;
  out.alpha.clear();
  if (utf8.empty()) {
    findRuns(out);
    return true;
  }
  SDL_Surface* s = TTF_RenderUTF8_Blended(font, utf8.c_str(), SDL_Color{255, 255, 255, 255});
  if (!s) {
    findRuns(out);
    return advance == 0;
  }
  if (s->format->BytesPerPixel == 4 && SDL_LockSurface(s) == 0) {
    out.width = (s->w + kMaskColumns - 1) / kMaskColumns * kMaskColumns;
    const int rows = std::min(s->h, out.height);
    out.alpha.assign(static_cast<size_t>(out.width) * out.height, 0);
    const int alphaShift = s->format->Ashift;
    for (int y = 0; y < rows; ++y) {
      const auto* row =
          reinterpret_cast<const uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
      for (int x = 0; x < s->w; ++x) {
        uint32_t p;
        std::memcpy(&p, row + 4 * x, 4);
        out.alpha[static_cast<size_t>(y) * out.width + x] = static_cast<uint8_t>(p >> alphaShift);
      }
    }
    SDL_UnlockSurface(s);
  }
  SDL_FreeSurface(s);
  findRuns(out);
  return true;
}

// The cached string, rendered first if need be.
const Coverage* cachedRender(Faces& f, const FontSpec& request, const std::string& utf8) {
  TTF_Font* font = fontFor(f, request);
  if (!font) return nullptr;
  writeCacheKey(f.key, request, utf8);
  auto it = f.rendered.find(f.key);
  if (it != f.rendered.end()) return &it->second;
  if (f.rendered.size() >= kCachedStrings) f.rendered.clear();
  Coverage c;
  if (!renderInto(font, utf8, c)) return nullptr;
  return &f.rendered.emplace(f.key, std::move(c)).first->second;
}

}  // namespace

FontSpec defaultSpec(int screenWidth) {
  return FontSpec{std::max(6, 11 * std::max(screenWidth, 240) / 240), false};
}

FontSpec specForHeight(int height, int weight, int screenWidth) {
  FontSpec request = defaultSpec(screenWidth);
  request.bold = weight >= 600;
  // A cell is 13/11 of the em for this face.
  if (height > 0) request.emPixels = std::max(1, (height * 11 + 6) / 13);
  if (height < 0) request.emPixels = height < -512 ? 512 : -height;
  request.emPixels = std::min(request.emPixels, 512);
  return request;
}

const Coverage* render(const FontSpec& request, const std::string& utf8) {
  Faces& f = faces();
  std::lock_guard guard(f.lock);
  if (f.last && f.lastRequest == request && f.lastText == utf8) return f.last;
  // A failure leaves no last string: the cache may have been emptied for it.
  f.last = cachedRender(f, request, utf8);
  f.lastRequest = request;
  f.lastText = utf8;
  return f.last;
}

bool measure(const FontSpec& request, const std::string& utf8, int& advance, int& height) {
  Faces& f = faces();
  std::lock_guard guard(f.lock);
  TTF_Font* font = fontFor(f, request);
  if (!font) return false;
  if (TTF_SizeUTF8(font, utf8.c_str(), &advance, &height) != 0) return false;
  height = TTF_FontHeight(font);
  return true;
}

}  // namespace device::text
