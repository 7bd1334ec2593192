// The members that kelvara.h defines itself (the accessors and every copy
// assignment) are exports too. Taking their addresses here makes the library
// carry a visible copy of each, beside the one every caller builds in.
#include <kelvara.h>

namespace {

[[gnu::used]] const auto kDdImageAssign = &DDImage::operator=;
[[gnu::used]] const auto kDdImageWidth = &DDImage::getWidth;
[[gnu::used]] const auto kDdImageHeight = &DDImage::getHeight;
[[gnu::used]] const auto kDsSoundAssign = &DSSound::operator=;
[[gnu::used]] const auto kSoundAssign = &Sound::operator=;
[[gnu::used]] const auto kLoggerAssign = &Logger::operator=;
[[gnu::used]] const auto kSimpleImageAssign = &SimpleImage::operator=;
[[gnu::used]] const auto kImageAssign = &Image::operator=;

}  // namespace
