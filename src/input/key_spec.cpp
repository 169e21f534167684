#include "input/key_spec.h"

#include <string>

#include "base/text.h"

namespace quorvel {

const std::array<KeyName, 58> VK = {{
    {"F1", 0x70},     {"F2", 0x71},     {"F3", 0x72},   {"F4", 0x73},     {"F5", 0x74},  {"F6", 0x75},
    {"F7", 0x76},     {"F8", 0x77},     {"F9", 0x78},   {"F10", 0x79},    {"F11", 0x7A}, {"F12", 0x7B},
    {"A", 'A'},       {"B", 'B'},       {"C", 'C'},     {"D", 'D'},       {"E", 'E'},    {"F", 'F'},
    {"G", 'G'},       {"H", 'H'},       {"I", 'I'},     {"J", 'J'},       {"K", 'K'},    {"L", 'L'},
    {"M", 'M'},       {"N", 'N'},       {"O", 'O'},     {"P", 'P'},       {"Q", 'Q'},    {"R", 'R'},
    {"S", 'S'},       {"T", 'T'},       {"U", 'U'},     {"V", 'V'},       {"W", 'W'},    {"X", 'X'},
    {"Y", 'Y'},       {"Z", 'Z'},       {"0", '0'},     {"1", '1'},       {"2", '2'},    {"3", '3'},
    {"4", '4'},       {"5", '5'},       {"6", '6'},     {"7", '7'},       {"8", '8'},    {"9", '9'},
    {"SPACE", 32},    {"INSERT", 45},   {"DELETE", 46}, {"HOME", 36},     {"END", 35},   {"PAGEUP", 33},
    {"PAGEDOWN", 34}, {"NUMLOCK", 144}, {"TAB", 9},     {"BACKSPACE", 8},
}};

namespace {

std::optional<unsigned> modifier_bit(std::string_view word) {
  if (word == "CTRL" || word == "CONTROL") return KEY_MOD_CONTROL;
  if (word == "ALT") return KEY_MOD_ALT;
  if (word == "SHIFT") return KEY_MOD_SHIFT;
  if (word == "WIN" || word == "SUPER") return KEY_MOD_WIN;
  return std::nullopt;
}

std::optional<unsigned> key_code(std::string_view name) {
  for (const KeyName& key : VK) {
    if (key.name == name) return key.code;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Hotkey> parse_hotkey(std::string_view spec) {
  if (spec.empty()) return std::nullopt;
  std::string text;
  for (char c : to_upper_ascii(spec)) {
    if (c != ' ' && !(c >= '\t' && c <= '\r')) text += c;
  }
  unsigned modifiers = 0;
  std::optional<unsigned> key;
  std::size_t begin = 0;
  while (true) {
    const std::size_t end = text.find('+', begin);
    const std::string_view part = std::string_view(text).substr(begin, end - begin);
    if (auto bit = modifier_bit(part)) {
      modifiers |= *bit;
    } else {
      key = key_code(part);
    }
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  if (!key) return std::nullopt;
  return Hotkey{modifiers, *key};
}

bool should_fire_hold(bool down, std::optional<double> pressed_at, double now, bool already_sent,
                      double hold_secs) {
  if (!down || already_sent || !pressed_at) return false;
  return now - *pressed_at >= hold_secs;
}

}  // namespace quorvel
