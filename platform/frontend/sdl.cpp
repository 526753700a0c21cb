// The sdl front end: a window with the PC's screen at an integer scale and a 4:3 aspect, the
// PC keyboard from SDL key and text events, and the speaker as a square wave.
#include <SDL.h>
#include <SDL_syswm.h>
#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/frontend/frontends.h"
#include "platform/frontend/sdl_keys.h"
#include "platform/machine/clock.h"
#include "platform/machine/host_io.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/memory.h"
#include "platform/video/video.h"

namespace platform {
namespace {

constexpr uint64_t kEventsEvery = 20000;
// With the X connection watched by the machine's idle wait, events are also polled at this
// slower pace while the program is busy (and always before the machine blocks), for events
// Xlib has already read off the connection.
constexpr uint64_t kEventsEveryWatched = 100000;  // host microseconds between event polls
constexpr int kDefaultRefreshHz = 60;
constexpr int kAudioRate = 22050;
constexpr uint64_t kAudioIdleClose = 2000000;  // host microseconds of silence

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// SDL falls back to its offscreen driver when no display can be opened, which would run the
// PC in a window nobody sees. Unless SDL_VIDEODRIVER names a driver, only drivers that show a
// window are tried: X11 and Wayland where their variables are set (so that no library prints
// about a display that is not there), and the console's KMS/DRM.
std::string WindowDrivers() {
  std::string list;
  if (EnvSet("DISPLAY")) list += "x11,";
  if (EnvSet("WAYLAND_DISPLAY")) list += "wayland,";
  return list + "KMSDRM";
}

// ALSA reports every failed look-up of a sound card on standard error; kolvane goes on
// without sound instead, quietly.
void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Standard error goes to /dev/null while audio drivers are probed and opened: the libraries
// behind them print diagnostics of their own that must not reach the user's terminal.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

class SdlFrontend : public Frontend {
 public:
  ~SdlFrontend() override { Stop(); }

  void Start() override {
    if (!EnvSet("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, WindowDrivers().c_str());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      std::string where;
      for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (EnvSet(name))
          where += std::string(where.empty() ? " (" : ", ") + name + "=" + std::getenv(name);
      throw std::runtime_error(
          "the sdl front end cannot open a display" +
          (where.empty() ? std::string(": neither DISPLAY nor WAYLAND_DISPLAY is set (in a "
                                       "terminal, try --frontend tty)")
                         : PrintableText(where) + "): " + SDL_GetError()));
    }
    video_ = true;
    Framebuffer fb;
    RenderScreen(fb);
    int lw = fb.width > 0 ? fb.width : 720;
    int lh = fb.width > 0 ? int(std::lround(fb.height * fb.pixel_aspect)) : 540;
    int scale = 1;
    SDL_DisplayMode dm;
    if (SDL_GetDesktopDisplayMode(0, &dm) == 0)
      while (scale < 4 && lw * (scale + 1) <= dm.w * 9 / 10 && lh * (scale + 1) <= dm.h * 9 / 10)
        ++scale;
    window_ = SDL_CreateWindow("kolvane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               lw * scale, lh * scale, SDL_WINDOW_RESIZABLE);
    if (!window_) throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_)
      throw std::runtime_error(std::string("cannot draw in the window: ") + SDL_GetError());
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_StartTextInput();
    WatchDisplayConnection();
    ReadRefreshRate();
    dirty_ = true;
  }

  void Stop() override {
    RemoveEventSource(&display_);
    // The window closes with the program; what the text screen still says at the end (a fatal
    // error's message) is written to the terminal kolvane was started from.
    if (window_) {
      std::string left = TextLeftOnScreen();
      if (!left.empty()) std::fputs(left.c_str(), stdout);
    }
    CloseAudio();
    if (audio_init_) {
      QuietStderr quiet;
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    audio_init_ = false;
    audio_failed_ = false;
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video_ = false;
  }

  // A frame is uploaded and shown only when the picture changed since the last one, and at
  // most once per display refresh; one that has to wait for the refresh is a deadline of the
  // machine's idle wait, as is the next blink phase while text blinks.
  void Pump() override {
    if (!window_) return;
    uint64_t now = HostMicros();
    if (audio_ && silent_since_ && now - silent_since_ > kAudioIdleClose) CloseAudio();
    if (now - last_events_ >= (display_.fd >= 0 ? kEventsEveryWatched : kEventsEvery)) Events();
    if (Changed() || (Blinking() && NowMicros() >= blink_flip_)) frame_pending_ = true;
    if (frame_pending_ && now - last_frame_ >= frame_every_) {
      frame_pending_ = false;
      blink_flip_ = NextBlinkFlip();
      ScreenInputs(inputs_);
      if (dirty_window_ || inputs_ != shown_inputs_) {
        last_frame_ = now;
        dirty_window_ = false;
        shown_inputs_.swap(inputs_);
        Draw();
      }
    }
  }

  void BeforeWait() override {
    if (window_) Events();
  }

  uint64_t NextDeadline() const override {
    if (!window_) return UINT64_MAX;
    uint64_t next = UINT64_MAX;
    if (frame_pending_) {
      const uint64_t host_due = last_frame_ + frame_every_, host_now = HostMicros();
      next = NowMicros() + (host_due > host_now ? host_due - host_now : 0);
    }
    if (has_blink_) next = std::min(next, blink_flip_);
    return next;
  }

  // The audio device is opened when a tone starts and closed after a while of silence, so a
  // silent kolvane runs no audio thread. Without a sound device tones are silent.
  void Tone(uint32_t hz) override {
    hz_.store(hz);
    if (hz && !audio_) OpenAudio();
    if (audio_) SDL_PauseAudioDevice(audio_, hz == 0 ? 1 : 0);
    silent_since_ = hz ? 0 : HostMicros();
  }

 private:
  void CloseAudio() {
    if (!audio_) return;
    QuietStderr quiet;
    SDL_CloseAudioDevice(audio_);
    audio_ = 0;
  }

  void OpenAudio() {
    if (audio_failed_) return;  // no sound device: tones stay silent, the rest works
    QuietStderr quiet;
    snd_lib_error_set_handler(&QuietAlsaError);  // also for what the audio thread reports later
    if (!audio_init_) audio_init_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!audio_init_) {
      audio_failed_ = true;
      return;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = kAudioRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = &SdlFrontend::Fill;
    want.userdata = this;
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!audio_) {
      audio_failed_ = true;  // tried once; the next tone does not ask again
      return;
    }
    rate_ = have.freq > 0 ? have.freq : kAudioRate;
  }

  static void Fill(void* self, Uint8* stream, int len) {
    auto* f = static_cast<SdlFrontend*>(self);
    auto* out = reinterpret_cast<int16_t*>(stream);
    int n = len / 2;
    uint32_t hz = f->hz_.load();
    for (int i = 0; i < n; ++i) {
      if (hz == 0 || hz > 20000) {
        out[i] = 0;
        continue;
      }
      f->phase_ += double(hz) / f->rate_;
      if (f->phase_ >= 1.0) f->phase_ -= std::floor(f->phase_);
      out[i] = f->phase_ < 0.5 ? 3000 : -3000;
    }
  }

  // The X server's connection as a source of the machine's idle wait: the machine wakes up
  // when the window has events instead of asking SDL for them many times a second.
  struct DisplaySource : EventSource {
    SdlFrontend* owner = nullptr;
    int fd = -1;
    int Fd() const override { return fd; }
    void OnReady() override { owner->Events(); }
  };

  void WatchDisplayConnection() {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11 &&
        info.info.x11.display) {
      display_.owner = this;
      display_.fd = ConnectionNumber(info.info.x11.display);
      AddEventSource(&display_);
    }
#endif
  }

  void Events() {
    last_events_ = HostMicros();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
          throw PowerOff{0};
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
          SetShiftState(SdlShiftState(uint16_t(e.key.keysym.mod), ShiftState()));
          if (e.type == SDL_KEYUP) break;
          uint16_t k = SdlKeyWord(e.key.keysym.scancode, uint16_t(e.key.keysym.mod));
          if (k) {
            PushKey(k);
            NoteActivity();
          }
          break;
        }
        case SDL_TEXTINPUT:
          if (SDL_GetModState() & (KMOD_CTRL | KMOD_LALT)) break;  // taken as a key above
          for (uint16_t k : SdlTextKeyWords(e.text.text)) PushKey(k);
          NoteActivity();
          break;
        case SDL_WINDOWEVENT:
          dirty_ = true;
          dirty_window_ = true;
          if (e.window.event == SDL_WINDOWEVENT_MOVED) ReadRefreshRate();
          break;
        default:
          break;
      }
    }
  }

  // The frame interval of the display the window is on.
  void ReadRefreshRate() {
    SDL_DisplayMode mode;
    int hz = kDefaultRefreshHz;
    if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0)
      hz = mode.refresh_rate;
    frame_every_ = uint64_t(1000000 / hz);
  }

  // Characters with the blink bit on a text screen: the picture changes with the blink phase.
  bool Blinking() {
    if (VideoWriteCount() != blink_checked_writes_ || Video().mode != blink_checked_mode_) {
      blink_checked_writes_ = VideoWriteCount();
      blink_checked_mode_ = Video().mode;
      has_blink_ = TextBlinkVisible();
    }
    return has_blink_;
  }

  bool Changed() {
    int col, row;
    CursorPosition(&col, &row);
    uint16_t shape = Read16(0x40, bda::kCursorShape);
    bool graphics = Video().graphics || Video().hercules_graphics;
    bool changed = dirty_ || VideoWriteCount() != seen_writes_ || Video().mode != seen_mode_ ||
                   graphics != seen_graphics_ || col != seen_col_ || row != seen_row_ ||
                   shape != seen_shape_;
    seen_writes_ = VideoWriteCount();
    seen_mode_ = Video().mode;
    seen_graphics_ = graphics;
    seen_col_ = col;
    seen_row_ = row;
    seen_shape_ = shape;
    dirty_ = false;
    return changed;
  }

  void Draw() {
    Framebuffer fb;
    RenderScreen(fb);
    if (fb.width <= 0 || fb.height <= 0) return;
    if (!texture_ || fb.width != tex_w_ || fb.height != tex_h_) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                   fb.width, fb.height);
      if (!texture_) return;
      tex_w_ = fb.width;
      tex_h_ = fb.height;
      SDL_RenderSetLogicalSize(renderer_, fb.width, int(std::lround(fb.height * fb.pixel_aspect)));
      SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
    }
    SDL_UpdateTexture(texture_, nullptr, fb.pixels.data(), fb.width * 4);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

  DisplaySource display_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int tex_w_ = 0, tex_h_ = 0;
  bool video_ = false, dirty_ = true;
  SDL_AudioDeviceID audio_ = 0;
  bool audio_init_ = false, audio_failed_ = false;
  uint64_t silent_since_ = 0;
  std::atomic<uint32_t> hz_{0};
  double phase_ = 0;
  int rate_ = kAudioRate;
  uint64_t last_events_ = 0, last_frame_ = 0;
  uint64_t seen_writes_ = ~uint64_t(0);
  uint64_t blink_checked_writes_ = ~uint64_t(0);
  uint8_t blink_checked_mode_ = 0xFF;
  bool has_blink_ = false;
  uint64_t blink_flip_ = 0;  // machine time of the next blink phase
  uint64_t frame_every_ = 1000000 / kDefaultRefreshHz;
  bool frame_pending_ = true, dirty_window_ = true;
  std::vector<uint8_t> inputs_, shown_inputs_;
  uint8_t seen_mode_ = 0xFF;
  bool seen_graphics_ = false;
  int seen_col_ = -1, seen_row_ = -1;
  uint16_t seen_shape_ = 0;
};

}  // namespace

std::unique_ptr<Frontend> MakeSdlFrontend() {
  return std::make_unique<SdlFrontend>();
}

}  // namespace platform
