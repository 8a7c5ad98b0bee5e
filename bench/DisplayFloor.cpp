// The floor of the shown console's cost: a 1600 x 1000 desktop in an SDL
// window, of which a few rectangles change at a steady rate, presented the
// way the console may present them. Run by bench/display-idle.sh beside
// the console, with the console's own rate and rectangle sizes:
//
//   bench_display_floor MODE SECONDS RATE RECTS WIDTH HEIGHT
//
// MODE framebuffer: only the changed rectangles through the window's
// framebuffer (SDL_UpdateWindowSurfaceRects); renderer: the changed
// rectangles into a streaming texture, the whole texture drawn and
// presented; renderer-full: the whole frame uploaded and presented. Prints
// the frames it presented.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 1600, kHeight = 1000;

int Usage() {
  std::fprintf(stderr, "usage: bench_display_floor framebuffer|renderer|renderer-full SECONDS RATE RECTS WIDTH HEIGHT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) return Usage();
  const char* mode = argv[1];
  const double seconds = std::atof(argv[2]), rate = std::atof(argv[3]);
  const int count = std::atoi(argv[4]), rw = std::atoi(argv[5]), rh = std::atoi(argv[6]);
  const bool framebuffer = std::strcmp(mode, "framebuffer") == 0;
  const bool full = std::strcmp(mode, "renderer-full") == 0;
  if ((!framebuffer && !full && std::strcmp(mode, "renderer") != 0) || seconds <= 0 || rate <= 0 || count < 0 ||
      rw <= 0 || rh <= 0 || rw > kWidth || rh > kHeight)
    return Usage();
  if (framebuffer) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "no SDL video: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("floor", 0, 0, kWidth, kHeight, 0);
  if (window == nullptr) return 1;
  std::vector<Uint32> pixels(size_t(kWidth) * kHeight, 0xFF5F6F7Fu);
  SDL_Surface* source =
      SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kWidth, kHeight, 32, kWidth * 4, SDL_PIXELFORMAT_ARGB8888);
  SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  if (!framebuffer) {
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer == nullptr) return 1;
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
  }
  // The rectangles in a row, as meters stand side by side.
  std::vector<SDL_Rect> rects;
  for (int i = 0; i < count; ++i) rects.push_back(SDL_Rect{(40 + i * (rw + 8)) % (kWidth - rw), 400, rw, rh});
  const Uint64 start = SDL_GetPerformanceCounter(), hz = SDL_GetPerformanceFrequency();
  long frames = 0;
  for (;;) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    const double now = double(SDL_GetPerformanceCounter() - start) / double(hz);
    if (now >= seconds) break;
    const double due = frames / rate;
    if (now < due) {
      SDL_Delay(Uint32((due - now) * 1000) + 1);
      continue;
    }
    // Each rectangle a new level: its top part dark, the rest lit.
    for (const SDL_Rect& r : rects) {
      const int lit = int((frames * 7 + r.x) % r.h);
      for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) pixels[size_t(y) * kWidth + x] = y - r.y < lit ? 0xFF202020u : 0xFF30D040u;
    }
    if (framebuffer) {
      SDL_Surface* screen = SDL_GetWindowSurface(window);
      for (SDL_Rect r : rects) {
        SDL_Rect to = r;
        SDL_BlitSurface(source, &r, screen, &to);
      }
      SDL_UpdateWindowSurfaceRects(window, rects.data(), int(rects.size()));
    } else {
      if (full) {
        SDL_UpdateTexture(texture, nullptr, pixels.data(), kWidth * 4);
      } else {
        for (const SDL_Rect& r : rects) SDL_UpdateTexture(texture, &r, &pixels[size_t(r.y) * kWidth + r.x], kWidth * 4);
      }
      SDL_RenderClear(renderer);
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      SDL_RenderPresent(renderer);
    }
    ++frames;
  }
  std::printf("%ld\n", frames);
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(source);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
