// xprobe: looks at and acts on a program's window on an X display, for our own scripts.
// Finds a window by title, takes a screenshot, asks it to close or resizes it.
//
//   xprobe find <title> <timeout-ms>     prints "<id> <x> <y> <width> <height>" once it is shown
//   xprobe shot <id> <out.ppm>           writes the window's pixels, prints the non-black count
//   xprobe close <id>                    sends the window manager's close message
//   xprobe resize <id> <width> <height>  resizes the window
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: xprobe find <title> <timeout-ms> | shot <id> <out.ppm> | close <id> | "
               "resize <id> <width> <height>\n");
  return 2;
}

bool hasTitle(Display* display, Window window, const char* title) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) == 0 || name == nullptr) {
    return false;
  }
  const bool same = std::strcmp(name, title) == 0;
  XFree(name);
  return same;
}

// Depth-first search below `parent` for a mapped window called `title`.
Window findWindow(Display* display, Window parent, const char* title) {
  Window root = 0;
  Window up = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) {
    return 0;
  }
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    XWindowAttributes attributes;
    if (hasTitle(display, children[i], title) && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
        attributes.map_state == IsViewable) {
      found = children[i];
    } else {
      found = findWindow(display, children[i], title);
    }
  }
  if (children != nullptr) {
    XFree(children);
  }
  return found;
}

int find(Display* display, const char* title, long timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const Window window = findWindow(display, DefaultRootWindow(display), title);
    if (window != 0) {
      XWindowAttributes attributes;
      XGetWindowAttributes(display, window, &attributes);
      int x = 0;
      int y = 0;
      Window child = 0;
      XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
      std::printf("%lu %d %d %d %d\n", window, x, y, attributes.width, attributes.height);
      return 0;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "xprobe: no window titled \"%s\"\n", title);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

int shot(Display* display, Window window, const char* path) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) {
    return 1;
  }
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) {
    std::fprintf(stderr, "xprobe: cannot read the window's pixels\n");
    return 1;
  }
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) {
    XDestroyImage(image);
    std::fprintf(stderr, "xprobe: cannot write %s\n", path);
    return 1;
  }
  std::fprintf(out, "P6\n%d %d\n255\n", image->width, image->height);
  long nonBlack = 0;
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const unsigned char rgb[3] = {static_cast<unsigned char>((pixel & image->red_mask) >> 16),
                                    static_cast<unsigned char>((pixel & image->green_mask) >> 8),
                                    static_cast<unsigned char>(pixel & image->blue_mask)};
      nonBlack += (rgb[0] | rgb[1] | rgb[2]) != 0 ? 1 : 0;
      std::fwrite(rgb, 1, 3, out);
    }
  }
  std::fclose(out);
  XDestroyImage(image);
  std::printf("%ld\n", nonBlack);
  return 0;
}

int close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  return 0;
}

int resize(Display* display, Window window, unsigned width, unsigned height) {
  XResizeWindow(display, window, width, height);
  XSync(display, False);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    return usage();
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "xprobe: cannot open display\n");
    return 1;
  }
  const std::string command = argv[1];
  int status = 2;
  if (command == "find" && argc == 4) {
    status = find(display, argv[2], std::strtol(argv[3], nullptr, 10));
  } else if (command == "shot" && argc == 4) {
    status = shot(display, std::strtoul(argv[2], nullptr, 10), argv[3]);
  } else if (command == "close" && argc == 3) {
    status = close(display, std::strtoul(argv[2], nullptr, 10));
  } else if (command == "resize" && argc == 5) {
    status = resize(display, std::strtoul(argv[2], nullptr, 10), static_cast<unsigned>(std::atoi(argv[3])),
                    static_cast<unsigned>(std::atoi(argv[4])));
  } else {
    status = usage();
  }
  XCloseDisplay(display);
  return status;
}
