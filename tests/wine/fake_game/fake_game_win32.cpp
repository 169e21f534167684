// A stand-in for the game, for the Wine tests and the demo: a top-level window of class "UnrealWindow"
// titled like the game, which plays a scripted match drawn by the game simulator in real time. It redraws
// only the part of the picture that changed (the clock box once a second, the banner box while a banner
// enters), records the clicks it receives and whether it keeps the keyboard focus, and rewrites a small
// state file whenever any of that changes. A second invocation moves, minimises, restores or closes it.

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/process.h"
#include "gamesim/font_clock.h"
#include "gamesim/gamesim.h"
#include "match_script.h"
#include "platform/utf16.h"
#include "vision/clock_reader.h"
#include "vision/hud_detectors.h"

namespace {

using namespace quorvel;
using fakegame::Phase;
using fakegame::Scene;

constexpr const wchar_t* CLASS_NAME = L"UnrealWindow";
constexpr UINT_PTR SCENE_TIMER = 1;
constexpr UINT_PTR MOVE_TIMER = 2;
// With --moving, the scene behind the clock changes this often, as it does while the player moves.
constexpr UINT MOVE_MS = 150;
constexpr sim::Backdrop MOVING_SCENES[] = {sim::Backdrop::gradient, sim::Backdrop::noise,
                                           sim::Backdrop::texture, sim::Backdrop::scene};

const char* const USAGE = R"(fake_game: a window that plays a scripted Halo match for the overlay's tests.

fake_game [--rect X,Y,W,H] [--frame] [--script STEPS] [--gametype KEY]
          [--digits shipped|unseen|font:FILE] [--backdrop NAME] [--moving] [--state FILE] [--title TEXT]
  --rect      the window's rectangle, frame included (default 0,0,2560,1440)
  --frame     a normal framed window (WS_OVERLAPPEDWINDOW) instead of a borderless one
  --script    the steps played one after the other (default "clock:900"):
                menu[:SECS]         a menu, no clock
                load:MAP[:SECS]     the loading screen of MAP (construct, guardian, narrows, pit, ...)
                clock:START[:SECS]  the match clock counting down from START seconds, with the
                                    "1 minute" and "30 seconds remaining" banners at 1:00 and 0:30 and
                                    "Game over" at 0:00
              a step without SECS lasts for ever (menu, load) or until "Game over" has gone (clock);
              after the last step the game shows a menu. Example: "menu:3,load:narrows:4,clock:905"
  --gametype  the gametype label shown under the clock during a match (king, slayer, oddball, ...)
  --digits    "shipped": the clock's digits as the overlay's glyph files hold them (default);
              "unseen": dot-matrix digits, a shape the overlay has no templates for;
              "font:FILE": the digits and colon of a TrueType font file (under Wine a Linux file is
              Z:/its/path) drawn by the test font clock: antialiased light strokes with no outline in
              the font's own cells, sheared pixel by pixel as the HUD is, as tall as the shipped digits
  --backdrop  the match's scene: gradient, noise, texture, bright, scene (default), dark
  --moving    during a match the scene behind the clock changes every 150 ms (another backdrop), as
              while the player moves through the map
  --state     the state file rewritten on every change (default fake_game_state.txt)
  --title     the window title (default "Halo: The Master Chief Collection")

The state file holds one "key value" line each:
  phase menu|loading|match     map KEY|-     clock SECONDS|-     banner LABEL|-     gametype KEY|-
  clicks N     last_click X Y|-   (screen pixels of the latest button press inside the window)
  focus 0|1    focus_lost N       (times the window lost the keyboard focus)
  focus_taker CLASS|-             (window class of the latest window that took the focus from it)
  rect X Y W H (GetWindowRect)    client X Y W H (client area, screen pixels)    minimised 0|1

fake_game --move X,Y,W,H | --minimise | --restore | --close
  acts on the running fake game (the first window of class UnrealWindow) and exits.
)";

struct Options {
  RECT rect{0, 0, 2560, 1440};
  bool frame = false;
  std::string script = "clock:900";
  std::string gametype;
  bool unseen_digits = false;
  std::string clock_font;  // a TrueType file whose digits the clock is drawn in
  sim::Backdrop backdrop = sim::Backdrop::scene;
  bool moving = false;
  std::wstring state_file = L"fake_game_state.txt";
  std::wstring title = L"Halo: The Master Chief Collection";
};

std::string narrow(const wchar_t* w) {
  std::string out;
  for (; *w; ++w) out += *w < 128 ? static_cast<char>(*w) : '?';
  return out;
}

std::optional<RECT> parse_rect(const char* text) {
  int v[4];
  char tail = 0;
  if (std::sscanf(text, "%d,%d,%d,%d%c", &v[0], &v[1], &v[2], &v[3], &tail) != 4) return std::nullopt;
  if (v[2] <= 0 || v[3] <= 0 || v[2] > 16384 || v[3] > 16384) return std::nullopt;
  return RECT{v[0], v[1], v[0] + v[2], v[1] + v[3]};
}

// Scoped owners of the back buffer: a memory DC holding a 32-bit top-down DIB section of the client size.
class BackBuffer {
 public:
  BackBuffer(int w, int h) : w_(w), h_(h) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    if (!dc_ || !bitmap_) throw std::runtime_error("back buffer: " + std::to_string(GetLastError()));
    old_ = SelectObject(dc_, bitmap_);
    std::fill(bits_, bits_ + static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0u);
  }
  ~BackBuffer() {
    if (old_) SelectObject(dc_, old_);
    if (bitmap_) DeleteObject(bitmap_);
    if (dc_) DeleteDC(dc_);
  }
  BackBuffer(const BackBuffer&) = delete;
  BackBuffer& operator=(const BackBuffer&) = delete;
  int width() const { return w_; }
  int height() const { return h_; }
  HDC dc() const { return dc_; }
  // Copies an RGBA image into the buffer with its top-left corner at (x, y), clipped.
  void put(const RgbaImage& image, int x, int y) {
    GdiFlush();
    for (int iy = std::max(0, -y); iy < image.height && y + iy < h_; ++iy) {
      const std::uint8_t* src = image.row(iy);
      std::uint32_t* dst = bits_ + static_cast<std::size_t>(y + iy) * static_cast<std::size_t>(w_);
      for (int ix = std::max(0, -x); ix < image.width && x + ix < w_; ++ix) {
        const std::uint8_t* p = src + 4 * ix;
        dst[x + ix] = static_cast<std::uint32_t>(p[2]) | static_cast<std::uint32_t>(p[1]) << 8 |
                      static_cast<std::uint32_t>(p[0]) << 16;
      }
    }
  }

 private:
  int w_, h_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  std::uint32_t* bits_ = nullptr;
};

constexpr std::uint32_t MATCH_SEED = 7;
constexpr std::uint32_t MENU_SEED = 11;
// A font's clock: its digits as tall as the shipped glyphs' strokes and its right end where theirs is, at
// the 1440 reference height.
constexpr double FONT_DIGIT_H = 26.0;
constexpr double FONT_CLOCK_RIGHT = 185.5;

class FakeGame {
 public:
  explicit FakeGame(Options options)
      : options_(std::move(options)), steps_(fakegame::parse_script(options_.script)) {
    if (!options_.clock_font.empty()) {
      font_ = fontclock::TrueTypeFont::load(options_.clock_font);
      if (!font_) throw std::runtime_error("no digits and colon in a font file " + options_.clock_font);
    } else if (options_.unseen_digits) {
      glyphs_ = sim::dot_matrix_glyphs();
    } else {
      const auto shipped = shipped_files();
      if (!shipped->read("glyphs/0.png")) throw std::runtime_error("no glyph files built in");
      glyphs_ = sim::load_glyphs(*shipped);
    }
    QueryPerformanceFrequency(&freq_);
    QueryPerformanceCounter(&t0_);
  }

  void create() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &FakeGame::proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
    wc.lpszClassName = CLASS_NAME;
    if (!RegisterClassExW(&wc))
      throw std::runtime_error("RegisterClassExW: " + std::to_string(GetLastError()));
    const DWORD style = options_.frame ? WS_OVERLAPPEDWINDOW : WS_POPUP;
    const RECT& r = options_.rect;
    hwnd_ = CreateWindowExW(0, CLASS_NAME, options_.title.c_str(), style, r.left, r.top, r.right - r.left,
                            r.bottom - r.top, nullptr, nullptr, wc.hInstance, this);
    if (!hwnd_) throw std::runtime_error("CreateWindowExW: " + std::to_string(GetLastError()));
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    SetFocus(hwnd_);
    advance();
    if (options_.moving) SetTimer(hwnd_, MOVE_TIMER, MOVE_MS, nullptr);
  }

 private:
  double now() const {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart - t0_.QuadPart) / static_cast<double>(freq_.QuadPart);
  }

  // Draws the whole scene, clipped to `box` of the game area, and puts it in the back buffer.
  void render(const PixelBox& box) {
    if (!buffer_ || box.width() <= 0 || box.height() <= 0) return;
    sim::Frame frame(area_.gw, area_.gh, box);
    switch (scene_.phase) {
      case Phase::menu: {
        frame.backdrop(sim::Backdrop::dark, MENU_SEED);
        const double s = frame.scale();
        const char* const entries[] = {"MATCHMAKING", "CUSTOM GAMES", "FORGE", "THEATER", "SETTINGS"};
        for (int i = 0; i < 5; ++i)
          frame.text(entries[i], 160 * s, (420 + 90 * i) * s, 44 * s,
                     i == 0 ? Rgba{120, 190, 255, 255} : Rgba{200, 205, 215, 255});
        break;
      }
      case Phase::loading:
        sim::draw_loading(frame, scene_.map);
        break;
      case Phase::match:
        if (options_.moving) {
          frame.backdrop(MOVING_SCENES[moves_ % std::size(MOVING_SCENES)], MATCH_SEED + moves_);
        } else {
          frame.backdrop(options_.backdrop, MATCH_SEED);
        }
        if (!options_.gametype.empty()) sim::draw_gametype(frame, options_.gametype);
        if (scene_.clock && font_) {
          draw_font_clock(frame, *scene_.clock);
        } else if (scene_.clock) {
          sim::draw_clock(frame, glyphs_, *scene_.clock);
        }
        if (!scene_.banner.empty()) sim::draw_banner(frame, scene_.banner, scene_.banner_phase);
        break;
    }
    buffer_->put(frame.image(), area_.gx + box.left, area_.gy + box.top);
    RECT dirty{area_.gx + box.left, area_.gy + box.top, area_.gx + box.right, area_.gy + box.bottom};
    InvalidateRect(hwnd_, &dirty, FALSE);
    // On screen now, not when the message queue is next idle: the clock turns when its second does.
    UpdateWindow(hwnd_);
  }

  // The clock in the font's digits: drawn over the clock region of the game area as the frame holds it
  // (any part of it), and the part in the frame's view put back.
  void draw_font_clock(sim::Frame& frame, int seconds) {
    const PixelBox roi = capture_box(GameArea{0, 0, frame.gw(), frame.gh()}, clock_reader::ROI_FRAC);
    const PixelBox& view = frame.view();
    const int left = std::max(roi.left, view.left), right = std::min(roi.right, view.right);
    const int top = std::max(roi.top, view.top), bottom = std::min(roi.bottom, view.bottom);
    if (left >= right || top >= bottom) return;
    RgbaImage region(roi.width(), roi.height(), Rgba{0, 0, 0, 255});
    RgbaImage& image = frame.image();
    const auto row_bytes = static_cast<std::size_t>(right - left) * 4;
    for (int y = top; y < bottom; ++y)
      std::copy_n(image.row(y - view.top) + 4 * (left - view.left), row_bytes,
                  region.pixels.data() + region.index(left - roi.left, y - roi.top));
    const double s = frame.scale();
    if (face_height_ != frame.gh()) {
      face_ = font_->face(FONT_DIGIT_H * s, 0.0);
      face_height_ = frame.gh();
    }
    fontclock::draw_clock(region, frame.gh(), face_, seconds, fontclock::Ink{sim::CLOCK_INK, 1.0},
                          fontclock::Placement{FONT_CLOCK_RIGHT * s, s});
    for (int y = top; y < bottom; ++y)
      std::copy_n(region.pixels.data() + region.index(left - roi.left, y - roi.top), row_bytes,
                  image.row(y - view.top) + 4 * (left - view.left));
  }

  void render_all() {
    RECT client{};
    GetClientRect(hwnd_, &client);
    if (client.right <= 0 || client.bottom <= 0 || IsIconic(hwnd_)) {
      buffer_.reset();
      return;
    }
    buffer_ = std::make_unique<BackBuffer>(client.right, client.bottom);
    // The game draws a 16:9 picture, pillarboxed or letterboxed in black inside its client area.
    const GameArea a = game_area(0, 0, client.right, client.bottom);
    area_ = a;
    render(PixelBox{0, 0, a.gw, a.gh});
    InvalidateRect(hwnd_, nullptr, FALSE);
  }

  // A region of the game area with a margin for the simulator's soft edges.
  PixelBox grown(const FracBox& f) const {
    const int margin = 4 + static_cast<int>(area_.gh / 360);
    PixelBox b = capture_box(GameArea{0, 0, area_.gw, area_.gh}, f);
    return PixelBox{std::max(0, b.left - margin), std::max(0, b.top - margin),
                    std::min(area_.gw, b.right + margin), std::min(area_.gh, b.bottom + margin)};
  }

  // Shows the scene of this moment, redrawing only what changed, and sets the timer for the next change.
  void advance() {
    KillTimer(hwnd_, SCENE_TIMER);
    const double t = now();
    const Scene next = fakegame::scene_at(steps_, t);
    const Scene before = scene_;
    scene_ = next;
    started_ = true;
    if (!buffer_ || next.phase != before.phase || next.step != before.step || next.map != before.map) {
      render_all();
    } else if (next.phase == Phase::match) {
      if (next.clock != before.clock) render(grown(clock_reader::ROI_FRAC));
      if (next.banner != before.banner || next.banner_phase != before.banner_phase)
        render(grown(BANNER_REGION));
    }
    if (next != before) write_state();
    if (const auto at = fakegame::next_change(steps_, t)) {
      const double ms = std::ceil((*at - t) * 1000.0);
      SetTimer(hwnd_, SCENE_TIMER, static_cast<UINT>(std::clamp(ms, 1.0, 2.0e9)), nullptr);
    }
  }

  void write_state() {
    RECT w{}, c{};
    GetWindowRect(hwnd_, &w);
    GetClientRect(hwnd_, &c);
    POINT origin{0, 0};
    ClientToScreen(hwnd_, &origin);
    auto or_dash = [](const std::string& s) { return s.empty() ? std::string("-") : s; };
    std::string text;
    text += "phase " + std::string(fakegame::phase_name(scene_.phase)) + "\n";
    text += "map " + or_dash(scene_.map) + "\n";
    text += "clock " + (scene_.clock ? std::to_string(*scene_.clock) : std::string("-")) + "\n";
    text += "banner " + or_dash(scene_.banner) + "\n";
    text += "gametype " + or_dash(scene_.phase == Phase::match ? options_.gametype : "") + "\n";
    text += "clicks " + std::to_string(clicks_) + "\n";
    text += "last_click " +
            (clicks_ ? std::to_string(last_click_.x) + " " + std::to_string(last_click_.y) : "-") + "\n";
    text += "focus " + std::to_string(focus_ ? 1 : 0) + "\n";
    text += "focus_lost " + std::to_string(focus_lost_) + "\n";
    text += "focus_taker " + focus_taker_ + "\n";
    text += "rect " + std::to_string(w.left) + " " + std::to_string(w.top) + " " +
            std::to_string(w.right - w.left) + " " + std::to_string(w.bottom - w.top) + "\n";
    text += "client " + std::to_string(origin.x) + " " + std::to_string(origin.y) + " " +
            std::to_string(c.right) + " " + std::to_string(c.bottom) + "\n";
    text += "minimised " + std::to_string(IsIconic(hwnd_) ? 1 : 0) + "\n";
    // Written beside and moved over the old file, so a reader never sees half of it.
    const std::wstring tmp = options_.state_file + L".tmp";
    HANDLE f =
        CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    const BOOL ok = WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(f);
    if (ok && written == text.size())
      MoveFileExW(tmp.c_str(), options_.state_file.c_str(), MOVEFILE_REPLACE_EXISTING);
  }

  void click(LPARAM lp) {
    POINT p{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
    ClientToScreen(hwnd_, &p);
    last_click_ = p;
    ++clicks_;
    write_state();
  }

  LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
      case WM_TIMER:
        if (wp == SCENE_TIMER) advance();
        if (wp == MOVE_TIMER && scene_.phase == Phase::match && buffer_) {
          ++moves_;
          render(grown(clock_reader::ROI_FRAC));
        }
        return 0;
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        const RECT& r = ps.rcPaint;
        if (buffer_) {
          BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, buffer_->dc(), r.left, r.top,
                 SRCCOPY);
        } else {
          FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
        EndPaint(hwnd_, &ps);
        return 0;
      }
      case WM_SIZE: {
        RECT c{};
        GetClientRect(hwnd_, &c);
        if (started_ && wp != SIZE_MINIMIZED &&
            (!buffer_ || buffer_->width() != c.right || buffer_->height() != c.bottom))
          render_all();
        write_state();
        return 0;
      }
      case WM_MOVE:
        write_state();
        return 0;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
        click(lp);
        return 0;
      case WM_SETFOCUS:
        focus_ = true;
        write_state();
        return 0;
      case WM_KILLFOCUS:
        if (focus_) ++focus_lost_;
        focus_ = false;
        focus_taker_ = "-";
        if (wp) {
          wchar_t cls[128] = {};
          if (GetClassNameW(reinterpret_cast<HWND>(wp), cls, 128) > 0) focus_taker_ = narrow(cls);
        }
        write_state();
        return 0;
      case WM_DESTROY:
        KillTimer(hwnd_, SCENE_TIMER);
        KillTimer(hwnd_, MOVE_TIMER);
        PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProcW(hwnd_, msg, wp, lp);
    }
  }

  static LRESULT CALLBACK proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
      auto* self = static_cast<FakeGame*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
      self->hwnd_ = h;
      SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<FakeGame*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    return self ? self->handle(msg, wp, lp) : DefWindowProcW(h, msg, wp, lp);
  }

  Options options_;
  std::vector<fakegame::Step> steps_;
  sim::Glyphs glyphs_;
  std::optional<fontclock::TrueTypeFont> font_;
  fontclock::Face face_;  // the font at the game height face_height_
  int face_height_ = 0;
  LARGE_INTEGER freq_{}, t0_{};
  HWND hwnd_ = nullptr;
  std::unique_ptr<BackBuffer> buffer_;
  GameArea area_;
  Scene scene_{Phase::menu, -2, "", std::nullopt, "", 1.0};  // matches no real scene: the first one draws
  bool started_ = false;
  std::uint32_t moves_ = 0;
  int clicks_ = 0;
  POINT last_click_{};
  bool focus_ = false;
  int focus_lost_ = 0;
  std::string focus_taker_ = "-";
};

// The second invocation's commands, on the running fake game.
int control(const std::string& cmd, const char* arg) {
  HWND h = FindWindowW(CLASS_NAME, nullptr);
  if (!h) {
    std::puts("no fake game");
    return 2;
  }
  if (cmd == "--move") {
    const auto r = arg ? parse_rect(arg) : std::nullopt;
    if (!r) {
      std::puts("--move needs X,Y,W,H");
      return 1;
    }
    SetWindowPos(h, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (cmd == "--minimise") {
    ShowWindowAsync(h, SW_MINIMIZE);
  } else if (cmd == "--restore") {
    ShowWindowAsync(h, SW_RESTORE);
  } else {
    PostMessageW(h, WM_CLOSE, 0, 0);
  }
  return 0;
}

int run(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    auto need = [&]() -> const char* {
      if (!value) throw std::invalid_argument(a + " needs a value");
      ++i;
      return value;
    };
    if (a == "--help" || a == "-h") {
      std::fputs(USAGE, stdout);
      return 0;
    } else if (a == "--move" || a == "--minimise" || a == "--restore" || a == "--close") {
      return control(a, value);
    } else if (a == "--rect") {
      const auto r = parse_rect(need());
      if (!r) throw std::invalid_argument("--rect needs X,Y,W,H");
      o.rect = *r;
    } else if (a == "--frame") {
      o.frame = true;
    } else if (a == "--script") {
      o.script = need();
    } else if (a == "--gametype") {
      o.gametype = need();
    } else if (a == "--digits") {
      const std::string d = need();
      if (d.rfind("font:", 0) == 0 && d.size() > 5) {
        o.clock_font = d.substr(5);
      } else if (d == "shipped" || d == "unseen") {
        o.unseen_digits = d == "unseen";
      } else {
        throw std::invalid_argument("--digits is shipped, unseen or font:FILE");
      }
    } else if (a == "--backdrop") {
      const std::string b = need();
      const auto* found = std::find_if(std::begin(sim::ALL_BACKDROPS), std::end(sim::ALL_BACKDROPS),
                                       [&](sim::Backdrop k) { return sim::backdrop_name(k) == b; });
      if (found == std::end(sim::ALL_BACKDROPS)) throw std::invalid_argument("unknown backdrop " + b);
      o.backdrop = *found;
    } else if (a == "--moving") {
      o.moving = true;
    } else if (a == "--state") {
      o.state_file = widen(need());
    } else if (a == "--title") {
      o.title = widen(need());
    } else {
      throw std::invalid_argument("unknown option " + a + " (see --help)");
    }
  }
  if (!o.gametype.empty()) {
    bool known = false;
    for (const auto& g : sim::GAMETYPE_TEXT) known = known || g[0] == o.gametype;
    if (!known) throw std::invalid_argument("unknown gametype " + o.gametype);
  }
  SetProcessDPIAware();
  FakeGame game(std::move(o));
  game.create();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fake_game: %s\n", e.what());
    return 1;
  }
}
