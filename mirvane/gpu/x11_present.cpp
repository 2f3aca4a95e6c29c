/*
 * Presents CPU-written pixels into an X11 window over a private Xlib connection. A frame runs in
 * this order: take_exposed waits for the server and collects lost areas, pixels hands out a buffer
 * of the frame's size, the caller writes into it, and put sends the changed rectangles; copy can
 * shift what is already on screen. State keeps one image and replaces it when the size changes, in
 * shared memory while the server accepts the segment and in malloc memory after a refusal.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>

#include "mirvane/gpu/x11_present_p.hpp"

namespace mirvane::gpu::detail {

namespace {
// Xlib reports a refused attach through the process's error handler; this
// flag lives only across the one round trip that waits for it, on the
// thread that presents.
bool attach_refused = false;
// Returning normally matters: Xlib's default handler would end the process on a refused attach.
int note_refusal(Display*, XErrorEvent*) {
  attach_refused = true;
  return 0;
}
}  // namespace

struct X11Present::State {
  Display* display = nullptr;
  ::Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  bool shm_offered = false;
  bool shm = false;  // the current image is in shared memory
  XShmSegmentInfo segment{};
  XImage* image = nullptr;
  std::uint32_t width = 0, height = 0;

  void drop_image() {
    if (!image) return;
    if (shm) {
      XShmDetach(display, &segment);
      // Lets the server finish queued puts from this segment, and the detach, before the local
      // mapping goes.
      XSync(display, False);
      shmdt(segment.shmaddr);
      // These pixels came from shmat, so XDestroyImage must not find them and try to free them.
      image->data = nullptr;
    }
    XDestroyImage(image);  // frees a plain image's pixels too
    image = nullptr;
    shm = false;
  }

  // An image of width × height in shared memory, when the server takes it.
  bool make_shared(std::uint32_t w, std::uint32_t h) {
    image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
                            &segment, w, h);
    if (!image) return false;
    // Rows may be padded, so the size comes from bytes_per_line: 400 bytes a row and 50 rows take
    // 20000.
    const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * h;
    segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment.shmid < 0) {
      XDestroyImage(image);
      image = nullptr;
      return false;
    }
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    segment.readOnly = False;
    attach_refused = false;
    XErrorHandler before = XSetErrorHandler(note_refusal);
    // The order carries the test: map locally, queue the attach, then sync so that a refusal
    // reaches note_refusal before the flag is read. XShmAttach alone cannot tell, as the server's
    // answer arrives later.
    const bool attached = segment.shmaddr != reinterpret_cast<char*>(-1) &&
                          XShmAttach(display, &segment) && (XSync(display, False), true) &&
                          !attach_refused;
    XSetErrorHandler(before);
    // Gone once both sides have detached.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    // Leaves image null and shm false, as before the attempt, so that make_plain can start afresh.
    if (!attached) {
      if (segment.shmaddr != reinterpret_cast<char*>(-1)) shmdt(segment.shmaddr);
      image->data = nullptr;
      XDestroyImage(image);
      image = nullptr;
      return false;
    }
    shm = true;
    return true;
  }

  bool make_plain(std::uint32_t w, std::uint32_t h) {
    image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, w, h,
                         32, 0);
    if (!image) return false;
    image->data =
        static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) * h));
    return image->data != nullptr;
  }
};

std::unique_ptr<X11Present> X11Present::open(const Window::X11Window& target) {
  auto s = std::make_unique<State>();
  s->display = XOpenDisplay(target.display.c_str());
  if (!s->display) return nullptr;
  auto fail = [&]() -> std::unique_ptr<X11Present> {
    XCloseDisplay(s->display);
    return nullptr;
  };
  s->window = target.window;
  XWindowAttributes a;
  if (!XGetWindowAttributes(s->display, s->window, &a) || !a.visual) return fail();
  // The pixels are written as 0x00RRGGBB words in our byte order.
  const int ours = [] {
    const std::uint32_t one = 1;
    unsigned char first = 0;
    std::memcpy(&first, &one, 1);
    return first == 1 ? LSBFirst : MSBFirst;
  }();
  if (a.visual->red_mask != 0xff0000 || a.visual->green_mask != 0xff00 ||
      a.visual->blue_mask != 0xff || (a.depth != 24 && a.depth != 32) ||
      ImageByteOrder(s->display) != ours)
    return fail();
  s->visual = a.visual;
  s->depth = a.depth;
  s->gc = XCreateGC(s->display, s->window, 0, nullptr);
  XSelectInput(s->display, s->window, ExposureMask);
  // Only says that the extension exists; a server on another machine may offer it and still refuse
  // the attach in make_shared.
  s->shm_offered = XShmQueryExtension(s->display);
  XSync(s->display, False);
  return std::unique_ptr<X11Present>(new X11Present(std::move(s)));
}

X11Present::X11Present(std::unique_ptr<State> s) : s_(std::move(s)) {}

X11Present::~X11Present() {
  s_->drop_image();
  if (s_->gc) XFreeGC(s_->display, s_->gc);
  XCloseDisplay(s_->display);
}

bool X11Present::take_exposed(std::vector<DamageRect>& into, std::uint32_t width,
                              std::uint32_t height) {
  // The round trip also means the server has read the last present's memory.
  XSync(s_->display, False);
  bool any = false;
  while (XPending(s_->display) > 0) {
    XEvent e;
    XNextEvent(s_->display, &e);
    // A copy's source covered or off the screen leaves its place unfilled.
    if (e.type == GraphicsExpose) {
      const auto& g = e.xgraphicsexpose;
      e.type = Expose;
      e.xexpose.x = g.x;
      e.xexpose.y = g.y;
      e.xexpose.width = g.width;
      e.xexpose.height = g.height;
    }
    if (e.type != Expose) continue;
    const auto& x = e.xexpose;
    // Negative edges become 0 and far ones the frame size: x = -10 with width 50 in a frame 100
    // wide gives 0 to 40.
    auto clamp = [](int v, std::uint32_t most) {
      return v <= 0 ? 0u : std::min(static_cast<std::uint32_t>(v), most);
    };
    const DamageRect r{clamp(x.x, width), clamp(x.y, height), clamp(x.x + x.width, width),
                       clamp(x.y + x.height, height)};
    if (r.x0 < r.x1 && r.y0 < r.y1) {
      into.push_back(r);
      any = true;
    }
  }
  return any;
}

std::uint8_t* X11Present::pixels(std::uint32_t width, std::uint32_t height) {
  auto& s = *s_;
  // The same size returns the same buffer with its contents kept. A new size invalidates the old
  // pointer and carries no pixels over.
  if (!s.image || s.width != width || s.height != height) {
    s.drop_image();
    s.width = width;
    s.height = height;
    if (!(s.shm_offered && s.make_shared(width, height))) {
      s.shm_offered = false;  // refused once: plain requests from now on
      if (!s.make_plain(width, height)) {
        s.drop_image();
        return nullptr;
      }
    }
  }
  return reinterpret_cast<std::uint8_t*>(s.image->data);
}

std::uint32_t X11Present::stride() const {
  return s_->image ? static_cast<std::uint32_t>(s_->image->bytes_per_line) : 0;
}

void X11Present::put(std::span<const DamageRect> rects) {
  auto& s = *s_;
  if (!s.image) return;
  for (const DamageRect& r : rects) {
    const int x = static_cast<int>(r.x0), y = static_cast<int>(r.y0);
    if (s.shm) {
      // False asks for no completion event; the XSync in take_exposed is what tells when this
      // memory may be rewritten.
      XShmPutImage(s.display, s.window, s.gc, s.image, x, y, x, y, r.width(), r.height(), False);
    } else {
      XPutImage(s.display, s.window, s.gc, s.image, x, y, x, y, r.width(), r.height());
    }
  }
  XFlush(s.display);
}

void X11Present::copy(std::int32_t dx, std::int32_t dy, const DamageRect& within) {
  auto& s = *s_;
  if (within.x1 <= within.x0 || within.y1 <= within.y0) return;
  // Only the part that stays inside is moved. With columns 0 to 100 and dx = 10, 90 columns go
  // from x = 0 to x = 10; with dx = -10 they go from 10 to 0.
  const std::int64_t w = std::int64_t{within.width()} - std::abs(std::int64_t{dx});
  const std::int64_t h = std::int64_t{within.height()} - std::abs(std::int64_t{dy});
  if (w <= 0 || h <= 0) return;
  const std::int64_t x = within.x0, y = within.y0;
  // Not flushed here: the XFlush in put or the next XSync sends it. Requests keep their order, so
  // a copy made before put moves the old picture first.
  XCopyArea(s.display, s.window, s.window, s.gc, static_cast<int>(x + (dx < 0 ? -dx : 0)),
            static_cast<int>(y + (dy < 0 ? -dy : 0)), static_cast<unsigned>(w),
            static_cast<unsigned>(h), static_cast<int>(x + (dx > 0 ? dx : 0)),
            static_cast<int>(y + (dy > 0 ? dy : 0)));
}

bool X11Present::shared_memory() const { return s_->shm; }

}  // namespace mirvane::gpu::detail
