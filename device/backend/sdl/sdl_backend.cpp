// The SDL2 backend (being written): a real window, input and sound.
#include "backend/backend.h"

namespace device {

std::unique_ptr<Backend> makeSdlBackend() {
  return makeHeadlessBackend();
}

}  // namespace device
