// The devices of QuorvelTimers.exe's test build, linked in place of the real ones (the program is
// otherwise the same): its pads are read from "pad.txt" beside it, and what it would play is written to
// "sounds.txt" beside it. Cases under Wine drive pads that Wine cannot give them and hear what an
// unattended machine cannot play.
//
// pad.txt: absent, no pad answers; otherwise one pad in slot 0 holding the buttons of the pad spec in
// it ("A", "LB+B"; empty or unreadable: none pressed). Write it whole, by renaming, so a poll never reads
// half a spec.
// sounds.txt: a line a sound, "MS beep HZ LENGTH_MS", "MS voice RATE" (the voice made, which always
// succeeds here) or "MS speak PHRASE", MS being wall-clock milliseconds since the epoch when it began. A
// tone takes its length, as Beep does, so the announcer's queue drains at its real pace.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>

#include "audio/announcer.h"
#include "base/clock.h"
#include "input/gamepad_listener.h"
#include "input/pad_spec.h"
#include "settings/config.h"

namespace quorvel {

namespace {

std::filesystem::path beside_exe(const char* name) {
  return config_path().parent_path() / name;
}

std::optional<std::uint16_t> read_pad_file(int slot) {
  if (slot != 0) return std::nullopt;
  std::ifstream in(beside_exe("pad.txt"), std::ios::binary);
  if (!in) return std::nullopt;
  std::string spec((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!spec.empty() && (spec.back() == '\n' || spec.back() == '\r')) spec.pop_back();
  return parse_gamepad(spec).value_or(0);
}

class RecordedSound final : public SoundBackend {
 public:
  bool beep(int hz, int ms) override {
    record("beep " + std::to_string(hz) + " " + std::to_string(ms));
    Sleep(static_cast<DWORD>(ms));
    return true;
  }
  bool create_voice(int rate) override {
    record("voice " + std::to_string(rate));
    return true;
  }
  bool speak(const std::string& phrase) override {
    record("speak " + phrase);
    return true;
  }

 private:
  void record(const std::string& what) {
    const auto ms = static_cast<long long>(wall_seconds() * 1000.0);
    std::lock_guard lock(mutex_);
    if (FILE* f = _wfopen(beside_exe("sounds.txt").c_str(), L"ab")) {
      std::fprintf(f, "%lld %s\n", ms, what.c_str());
      std::fclose(f);
    }
  }
  std::mutex mutex_;
};

}  // namespace

PadRead pad_reader() {
  return read_pad_file;
}

std::unique_ptr<SoundBackend> make_sound_backend() {
  return std::make_unique<RecordedSound>();
}

}  // namespace quorvel
