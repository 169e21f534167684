// Sound where there is no Windows: no tones and no voice, so every event is silent.
#include "audio/announcer.h"

namespace quorvel {

namespace {

class Silence final : public SoundBackend {
 public:
  bool beep(int, int) override { return true; }
  bool create_voice(int) override { return false; }
  bool speak(const std::string&) override { return false; }
};

}  // namespace

std::unique_ptr<SoundBackend> make_sound_backend() {
  return std::make_unique<Silence>();
}

}  // namespace quorvel
