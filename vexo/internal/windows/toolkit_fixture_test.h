// Real toolkit windows on this back end for tests of whole components: an application of its
// own over a Backend, a window whose content runs the test's view function (the UI engine,
// DirectWrite text, presentation), input from outside through xdotool, and the window's pixels
// as the X server shows them (xwd). Every wait handles messages against a time limit.
//
// It brings the components' headers along: the test files share translation units with files
// that include the system's headers first, whose RGB macro would rename the toolkit's function.
#pragma once

#include "vexo/internal/gpu/d3d11/renderer.h"
#include "vexo/internal/windows/fixture_test.h"
#include "vexo/internal/windows/hostshell_test.h"

#pragma push_macro("RGB")
#undef RGB
#include "vexo/app/app.h"
#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/element.h"
#include "vexo/ui/editor/languages.h"
#include "vexo/ui/editor/state.h"
#include "vexo/ui/markdown/view.h"
#include "vexo/ui/richtext/view.h"
#include "vexo/ui/slider.h"
#include "vexo/ui/text_field.h"
#include "vexo/ui/widgets.h"
#include "vexo/window/window.h"
#pragma pop_macro("RGB")

#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace vexo::windows::detail {

// ---- Pictures ----------------------------------------------------------------------------------

using Rgb = std::array<uint8_t, 3>;

// A picture of a window's content, 3 bytes a pixel, rows from the top.
struct Shot {
  int64_t Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;

  // Black outside the picture.
  Rgb at(int64_t x, int64_t y) const {
    if (x < 0 || y < 0 || x >= Width || y >= Height) return {0, 0, 0};
    const uint8_t* p = &Pixels[size_t((y * Width + x) * 3)];
    return {p[0], p[1], p[2]};
  }
  // The pixels of the box [x0, x1) × [y0, y1) for which test holds.
  template <typename Test>
  int64_t count(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Test&& test) const {
    int64_t n = 0;
    for (int64_t y = y0; y < y1; ++y)
      for (int64_t x = x0; x < x1; ++x) n += test(at(x, y)) ? 1 : 0;
    return n;
  }
  // The columns of the box holding at least one pixel for which test holds: first and last,
  // or (-1, -1).
  template <typename Test>
  std::pair<int64_t, int64_t> columns(int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                                      Test&& test) const {
    std::pair<int64_t, int64_t> out{-1, -1};
    for (int64_t x = x0; x < x1; ++x)
      for (int64_t y = y0; y < y1; ++y)
        if (test(at(x, y))) {
          if (out.first < 0) out.first = x;
          out.second = x;
          break;
        }
    return out;
  }
  // Runs of neighbouring rows (vertical) or columns of the box holding a pixel for which test
  // holds, as [first, last] pairs; runs closer than gap merge.
  template <typename Test>
  std::vector<std::pair<int64_t, int64_t>> runs(bool vertical, int64_t x0, int64_t y0, int64_t x1,
                                                int64_t y1, Test&& test, int64_t gap = 1) const {
    std::vector<std::pair<int64_t, int64_t>> out;
    const int64_t from = vertical ? y0 : x0, to = vertical ? y1 : x1;
    for (int64_t i = from; i < to; ++i) {
      const bool hit = vertical ? count(x0, i, x1, i + 1, test) > 0 : count(i, y0, i + 1, y1, test) > 0;
      if (!hit) continue;
      if (!out.empty() && i - out.back().second <= gap) out.back().second = i;
      else out.push_back({i, i});
    }
    return out;
  }
};

// Whether a pixel lies within tolerance of the colour in every channel.
inline auto closeTo(ui::Color c, int tolerance = 24) {
  return [c, tolerance](const Rgb& p) {
    return std::abs(p[0] - c.R) <= tolerance && std::abs(p[1] - c.G) <= tolerance &&
           std::abs(p[2] - c.B) <= tolerance;
  };
}
// Whether a pixel differs from the colour by more than tolerance in some channel (ink on it).
inline auto inkOn(ui::Color c, int tolerance = 48) {
  return [c, tolerance](const Rgb& p) {
    return std::abs(p[0] - c.R) > tolerance || std::abs(p[1] - c.G) > tolerance ||
           std::abs(p[2] - c.B) > tolerance;
  };
}

// Reads the ZPixmap true-colour pictures that xwd writes (8 bits a channel, 24 or 32 bits a
// pixel, either byte order); none for anything else.
inline std::optional<Shot> readXwd(std::string_view b) {
  auto card = [&](size_t i) -> uint32_t {
    if (b.size() < (i + 1) * 4) return 0;
    auto u = [&](size_t k) { return uint32_t(uint8_t(b[i * 4 + k])); };
    return u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3);
  };
  const uint32_t header = card(0), format = card(2), width = card(4), height = card(5),
                 order = card(7), bpp = card(11), stride = card(12), red = card(14),
                 green = card(15), blue = card(16), colors = card(19);
  if (b.size() < 100 || card(1) != 7 || format != 2 || (bpp != 32 && bpp != 24) || width == 0 ||
      height == 0 || width > 16384 || height > 16384)
    return std::nullopt;
  const size_t start = size_t(header) + size_t(colors) * 12;
  if (b.size() < start + size_t(stride) * height || stride < width * (bpp / 8)) return std::nullopt;
  auto shift = [](uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++s;
    return s;
  };
  Shot s{int64_t(width), int64_t(height), std::vector<uint8_t>(size_t(width) * height * 3)};
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const uint8_t*>(b.data() + start + size_t(y) * stride +
                                                       size_t(x) * (bpp / 8));
      uint32_t v = 0;
      for (uint32_t k = 0; k < bpp / 8; ++k)
        v |= uint32_t(p[k]) << (order == 0 ? 8 * k : 8 * (bpp / 8 - 1 - k));
      uint8_t* o = &s.Pixels[(size_t(y) * width + x) * 3];
      o[0] = uint8_t((v & red) >> shift(red));
      o[1] = uint8_t((v & green) >> shift(green));
      o[2] = uint8_t((v & blue) >> shift(blue));
    }
  return s;
}

// ---- The fixture -------------------------------------------------------------------------------

class ToolkitWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hooks() = Hooks{};
    backend = std::make_shared<Backend>();
    app = std::make_unique<app::Application>(app::Options{.Backend = backend, .Exit = [](int) {}});
    window::Install(*app);
    // A swap chain on the content's child window does not show on the X server: each frame
    // the Direct3D renderer presents is read back from its buffer just before the present.
    gpu::d3d11::WatchRenderers([frames = gpuFrames](gpu::d3d11::Renderer& r, uintptr_t hwnd) {
      r.BeforePresent = [frames, &r, hwnd] {
        if (auto img = r.ReadBack()) (*frames)[hwnd] = *img;
      };
    });
  }
  void TearDown() override {
    gpu::d3d11::WatchRenderers(nullptr);
    hooks() = Hooks{};
    // The application and its back end outlive the test, as the program's do: work of its
    // windows still in flight on other threads (a timer, a wait for the display) may reach
    // them afterwards, and finds a stopped loop instead of freed memory.
    static std::vector<std::pair<std::unique_ptr<app::Application>, std::shared_ptr<Backend>>> kept;
    kept.emplace_back(std::move(app), std::move(backend));
  }

  // Runs body on the UI thread of the running application, then closes what is still open.
  // The windows close after body returns, and closing still reaches their views (focus leaves,
  // the text input ends): what a view refers to is declared outside body.
  void run(const std::function<void()>& body) {
    app->WhenReady([&] {
      body();
      for (auto& w : window::Windows()) w->Destroy();
      app->Quit();
    });
    ASSERT_TRUE(app->Run());
  }

  // Opens a window of the content size whose content is the view, at a fixed place on the
  // screen, and waits until its first frame shows; its client area then answers the probes.
  // False (with a failure) when it did not show in time.
  bool open(ui::ViewFunc view, int64_t width, int64_t height) {
    static int windows = 0;
    title = fmt::format("vexo component {}-{}", GetCurrentProcessId(), ++windows);
    win = window::NewWindow({.Title = title, .Width = width, .Height = height,
                             .UseContentSize = true, .X = 60, .Y = 60,
                             .Content = ui::View(std::move(view))});
    auto native = std::dynamic_pointer_cast<Window>(window::NativeOrNil(win));
    if (!native || !native->Surface()) {
      ADD_FAILURE() << "the window has no surface of this back end";
      return false;
    }
    surface = &static_cast<Surface&>(*native->Surface());
    hwnd = native->hwnd;
    SetForegroundWindow(hwnd);
    if (!pump([&] { return surface->pixels() || gpuFrame(); })) {
      ADD_FAILURE() << "no frame was presented";
      return false;
    }
    if (!pump([&] { return grab().has_value(); })) {
      ADD_FAILURE() << "the window's picture could not be taken: " << lastGrab;
      return false;
    }
    return true;
  }

  // Handles messages until done holds; false after the time limit.
  bool pump(const std::function<bool()>& done,
            std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return pumpUntil(*backend, done, limit);
  }

  // A command of the host's shell, run to its end while messages are handled; its status.
  int64_t shell(const std::string& command) {
    return runHostShell(command, [this](const std::function<bool()>& done) { return pump(done); });
  }
  // xdotool with the arguments; a point in client coordinates is turned into screen ones by at.
  void xdo(const std::string& args) {
    EXPECT_EQ(shell("/usr/bin/xdotool " + args), 0) << "xdotool " << args;
  }
  std::string at(int64_t x, int64_t y) {
    POINT p{LONG(x), LONG(y)};
    ClientToScreen(hwnd, &p);
    return fmt::format("{} {}", p.x, p.y);
  }
  // Clicks the left button at a client point.
  void click(int64_t x, int64_t y) { xdo("mousemove " + at(x, y) + " click 1"); }
  // Types the text as key presses of the keyboard.
  void type(const std::string& text) { xdo("type --delay 20 '" + text + "'"); }

  // The frame the Direct3D renderer last presented on the content, while it presents there.
  std::shared_ptr<raster::Image> gpuFrame() const {
    if (surface->pixels()) return nullptr;
    auto it = gpuFrames->find(reinterpret_cast<uintptr_t>(surface->hwnd));
    return it == gpuFrames->end() ? nullptr : it->second;
  }

  // The client area's picture: the Direct3D renderer's last frame, placed where the content's
  // window lies in the client area, or else as the X server shows it (none with lastGrab
  // telling why). The window's own X window is captured (a top-level window of Wine has one),
  // and the client area cut from it: that window is either the client area or the whole frame.
  std::optional<Shot> grab() {
    if (auto img = gpuFrame()) {
      RECT client;
      GetClientRect(hwnd, &client);
      POINT at{0, 0};
      MapWindowPoints(surface->hwnd, hwnd, &at, 1);
      Shot s{client.right, client.bottom, {}};
      s.Pixels.assign(size_t(s.Width * s.Height * 3), 0);
      for (int64_t y = 0; y < img->H; ++y)
        for (int64_t x = 0; x < img->W; ++x) {
          const int64_t cx = x + at.x, cy = y + at.y;
          if (cx < 0 || cy < 0 || cx >= s.Width || cy >= s.Height) continue;
          // Premultiplied BGRA over an opaque background.
          const uint8_t* p = &img->Pix[size_t(y * img->Stride + x * 4)];
          uint8_t* o = &s.Pixels[size_t((cy * s.Width + cx) * 3)];
          o[0] = p[2], o[1] = p[1], o[2] = p[0];
        }
      return s;
    }
    auto x11 = reinterpret_cast<uintptr_t>(GetPropW(hwnd, L"__wine_x11_whole_window"));
    if (x11 == 0) {
      lastGrab = "no X window";
      return std::nullopt;
    }
    static int shots = 0;
    const std::string file = fmt::format("/tmp/vexo-shot-{}-{}.xwd", GetCurrentProcessId(), ++shots);
    const int64_t status = shell(fmt::format("/usr/bin/xwd -silent -id {} -out {}", x11, file));
    std::ifstream in(u16("Z:" + file).c_str(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    in.close();
    DeleteFileW(u16("Z:" + file).c_str());
    auto whole = readXwd(bytes.str());
    if (status != 0 || !whole) {
      lastGrab = fmt::format("xwd ended with {} and gave {} bytes", status, bytes.str().size());
      return std::nullopt;
    }
    RECT client, frame;
    GetClientRect(hwnd, &client);
    GetWindowRect(hwnd, &frame);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    int64_t dx = 0, dy = 0;
    if (whole->Width == frame.right - frame.left && whole->Height == frame.bottom - frame.top) {
      dx = origin.x - frame.left, dy = origin.y - frame.top;
    } else if (whole->Width != client.right || whole->Height != client.bottom) {
      lastGrab = fmt::format("the X window is {}×{}, the client area {}×{}", whole->Width,
                             whole->Height, client.right, client.bottom);
      return std::nullopt;
    }
    Shot s{client.right, client.bottom, {}};
    s.Pixels.resize(size_t(s.Width * s.Height * 3));
    for (int64_t y = 0; y < s.Height; ++y)
      for (int64_t x = 0; x < s.Width; ++x) {
        Rgb p = whole->at(x + dx, y + dy);
        std::copy(p.begin(), p.end(), &s.Pixels[size_t((y * s.Width + x) * 3)]);
      }
    return s;
  }

  // Takes pictures until test holds for one; false after the time limit, with the last
  // picture kept as a PPM file in the temporary folder, whose name the failure gives.
  bool probe(const std::function<bool(const Shot&)>& test,
             std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    bool ok = pump([&] {
      auto s = grab();
      if (!s) return false;
      last = std::move(*s);
      return test(last);
    }, limit);
    if (!ok) ADD_FAILURE() << "a probe failed; the last picture: " << save(last);
    return ok;
  }
  static std::string save(const Shot& s) {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    static int saved = 0;
    std::string path = wstr(dir) + fmt::format("vexo-probe-{}-{}.ppm", GetCurrentProcessId(), ++saved);
    std::ofstream out(u16(path).c_str(), std::ios::binary);
    out << fmt::format("P6\n{} {}\n255\n", s.Width, s.Height);
    out.write(reinterpret_cast<const char*>(s.Pixels.data()), std::streamsize(s.Pixels.size()));
    return path;
  }

  std::shared_ptr<Backend> backend;
  std::unique_ptr<app::Application> app;
  std::shared_ptr<window::Window> win;
  Surface* surface = nullptr;
  HWND hwnd = nullptr;
  std::string title, lastGrab;
  Shot last;
  // The Direct3D renderers' frames by the window they present on; shared with the renderers,
  // which may present after the test.
  std::shared_ptr<std::map<uintptr_t, std::shared_ptr<raster::Image>>> gpuFrames =
      std::make_shared<std::map<uintptr_t, std::shared_ptr<raster::Image>>>();
};

}  // namespace vexo::windows::detail
