// Starts a program on an X display and watches its first top-level window
// from outside: when it is created and mapped, when a band of it first holds
// more than one colour (the first painted frame), and when its picture last
// changed by more than a caret's worth of pixels. Then, after an idle wait,
// it sums the memory of the program and every process it started, ends them
// and prints one JSON line. Times are wall-clock milliseconds since the
// moment before the program was started, so they line up with the program's
// own trace.
//   paint_watch [-s WxH] [-t top] [-b bottom] [-q quiet_ms] [-i idle_ms] [-T timeout_ms] -- program args...
// -d writes every changed picture into a folder (PPM);
// -s resizes the window when it is created (a peer that cannot be told its
// size); -t and -b give the watched band in pixels from the top and bottom.
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double wall_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int x_failed;
static int on_x_error(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  x_failed = 1;
  return 0;
}

// Processes whose parent chain reaches `root`, `root` first.
static int family(pid_t root, pid_t* out, int cap) {
  int n = 0;
  out[n++] = root;
  for (int grew = 1; grew;) {
    grew = 0;
    DIR* proc = opendir("/proc");
    if (!proc) break;
    struct dirent* e;
    while ((e = readdir(proc)) && n < cap) {
      pid_t pid = (pid_t)atoi(e->d_name);
      if (pid <= 0) continue;
      int known = 0;
      for (int i = 0; i < n; i++) known |= out[i] == pid;
      if (known) continue;
      char path[64], buf[512];
      snprintf(path, sizeof path, "/proc/%d/stat", pid);
      FILE* f = fopen(path, "r");
      if (!f) continue;
      size_t len = fread(buf, 1, sizeof buf - 1, f);
      fclose(f);
      buf[len] = 0;
      char* close = strrchr(buf, ')');
      if (!close) continue;
      int ppid = 0;
      if (sscanf(close + 2, "%*c %d", &ppid) != 1) continue;
      for (int i = 0; i < n; i++) {
        if (out[i] == ppid) {
          out[n++] = pid;
          grew = 1;
          break;
        }
      }
    }
    closedir(proc);
  }
  return n;
}

// One field in kB from a /proc file of "Name:   value kB" lines.
static long field_kb(pid_t pid, const char* file, const char* name) {
  char path[64], line[256];
  snprintf(path, sizeof path, "/proc/%d/%s", pid, file);
  FILE* f = fopen(path, "r");
  if (!f) return 0;
  long value = 0;
  size_t len = strlen(name);
  while (fgets(line, sizeof line, f)) {
    if (strncmp(line, name, len) == 0 && line[len] == ':') {
      value = atol(line + len + 1);
      break;
    }
  }
  fclose(f);
  return value;
}

static void command_name(pid_t pid, char* out, size_t cap) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/comm", pid);
  FILE* f = fopen(path, "r");
  out[0] = 0;
  if (!f) return;
  if (fgets(out, (int)cap, f)) out[strcspn(out, "\n")] = 0;
  fclose(f);
}

static uint64_t hash_row(const char* p, int n) {
  uint64_t h = 1469598103934665603ull;
  for (int i = 0; i < n; i++) h = (h ^ (unsigned char)p[i]) * 1099511628211ull;
  return h;
}

// Writes the band as a PPM file named after the time it was seen.
static void save_frame(const char* folder, double at, XImage* image, int width, int band, int bpp) {
  char path[512];
  snprintf(path, sizeof path, "%s/%07.1f.ppm", folder, at);
  FILE* f = fopen(path, "wb");
  if (!f) return;
  fprintf(f, "P6\n%d %d\n255\n", width, band);
  for (int y = 0; y < band; y++) {
    const unsigned char* row = (const unsigned char*)image->data + (size_t)y * (size_t)image->bytes_per_line;
    for (int x = 0; x < width; x++) {
      const unsigned char* px = row + x * bpp;
      unsigned char rgb[3] = {px[2], px[1], px[0]};
      fwrite(rgb, 1, 3, f);
    }
  }
  fclose(f);
}

int main(int argc, char** argv) {
  const char* dump = NULL;
  int want_w = 0, want_h = 0, top = 0, bottom = 0, quiet = 1500, idle = 2000, timeout = 60000;
  int a = 1;
  for (; a < argc && strcmp(argv[a], "--") != 0; a++) {
    if (a + 1 >= argc) break;
    if (!strcmp(argv[a], "-s")) sscanf(argv[++a], "%dx%d", &want_w, &want_h);
    else if (!strcmp(argv[a], "-t")) top = atoi(argv[++a]);
    else if (!strcmp(argv[a], "-b")) bottom = atoi(argv[++a]);
    else if (!strcmp(argv[a], "-q")) quiet = atoi(argv[++a]);
    else if (!strcmp(argv[a], "-i")) idle = atoi(argv[++a]);
    else if (!strcmp(argv[a], "-T")) timeout = atoi(argv[++a]);
    else if (!strcmp(argv[a], "-d")) dump = argv[++a];
  }
  if (a + 1 >= argc) {
    fprintf(stderr, "usage: paint_watch [options] -- program args...\n");
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "paint_watch: cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(on_x_error);
  Window root = DefaultRootWindow(d);
  XSelectInput(d, root, SubstructureNotifyMask);
  XSync(d, False);

  double start = wall_ms();
  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    execvp(argv[a + 1], argv + a + 1);
    _exit(127);
  }
  setpgid(child, child);

  Window win = 0;
  double created = -1, mapped = -1, painted = -1, settled = -1;
  int width = 0, height = 0;
  int use_shm = XShmQueryExtension(d);
  XShmSegmentInfo shm = {0};
  XImage* image = NULL;
  uint64_t* rows = NULL;
  char* previous = NULL;
  int changes = 0;
  double deadline = start + timeout;

  while (wall_ms() < deadline) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == CreateNotify && !win && !e.xcreatewindow.override_redirect && e.xcreatewindow.parent == root &&
          e.xcreatewindow.width >= 300 && e.xcreatewindow.height >= 200) {
        win = e.xcreatewindow.window;
        created = wall_ms() - start;
        if (want_w > 0) XResizeWindow(d, win, (unsigned)want_w, (unsigned)want_h);
        XSelectInput(d, win, StructureNotifyMask);
      } else if (e.type == MapNotify && win && e.xmap.window == win && mapped < 0) {
        mapped = wall_ms() - start;
      }
    }
    int status;
    if (waitpid(child, &status, WNOHANG) == child) {
      fprintf(stderr, "paint_watch: the program ended before it painted\n");
      return 1;
    }
    if (mapped < 0) {
      usleep(1000);
      continue;
    }
    XWindowAttributes attrs;
    x_failed = 0;
    if (!XGetWindowAttributes(d, win, &attrs) || x_failed) break;
    int band = attrs.height - top - bottom;
    if (attrs.width != width || attrs.height != height || !image) {
      if (band <= 0) {
        usleep(1000);
        continue;
      }
      if (image) {
        if (use_shm) XShmDetach(d, &shm);
        XDestroyImage(image);
        if (use_shm) shmdt(shm.shmaddr);
      }
      width = attrs.width;
      height = attrs.height;
      if (use_shm) {
        image = XShmCreateImage(d, attrs.visual, (unsigned)attrs.depth, ZPixmap, NULL, &shm, (unsigned)width,
                                (unsigned)band);
        shm.shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * (size_t)image->height, IPC_CREAT | 0600);
        shm.shmaddr = image->data = shmat(shm.shmid, NULL, 0);
        shm.readOnly = False;
        XShmAttach(d, &shm);
        shmctl(shm.shmid, IPC_RMID, NULL);
      } else {
        image = XGetImage(d, win, 0, top, (unsigned)width, (unsigned)band, AllPlanes, ZPixmap);
      }
      free(rows);
      free(previous);
      rows = calloc((size_t)band, sizeof *rows);
      previous = calloc((size_t)band, (size_t)width * 4);
    }
    x_failed = 0;
    if (use_shm) {
      XShmGetImage(d, win, image, 0, top, AllPlanes);
      XSync(d, False);
    } else {
      XDestroyImage(image);
      image = XGetImage(d, win, 0, top, (unsigned)width, (unsigned)band, AllPlanes, ZPixmap);
    }
    double now = wall_ms() - start;
    if (x_failed || !image) {
      usleep(2000);
      continue;
    }
    int bpp = image->bits_per_pixel / 8;
    int row_bytes = width * bpp;
    if (painted < 0) {
      // More than one colour anywhere in the band.
      uint32_t first;
      memcpy(&first, image->data, 4);
      for (int y = 0; y < band && painted < 0; y++) {
        const char* row = image->data + (size_t)y * (size_t)image->bytes_per_line;
        for (int x = 0; x < width; x++) {
          uint32_t px;
          memcpy(&px, row + x * bpp, 4);
          if ((px ^ first) & 0xffffff) {
            painted = now;
            settled = now;
            break;
          }
        }
      }
    }
    // Rows that changed since the last look; a caret's blink touches about
    // twenty rows in one narrow spot, so it is told apart by changed pixels.
    long changed_px = 0;
    for (int y = 0; y < band; y++) {
      const char* row = image->data + (size_t)y * (size_t)image->bytes_per_line;
      uint64_t h = hash_row(row, row_bytes);
      if (h != rows[y]) {
        char* old = previous + (size_t)y * (size_t)row_bytes;
        for (int x = 0; x < row_bytes; x += bpp) changed_px += memcmp(old + x, row + x, (size_t)bpp) != 0;
        memcpy(old, row, (size_t)row_bytes);
        rows[y] = h;
      }
    }
    if (changed_px > 400 && dump) save_frame(dump, now, image, width, band, bpp);
    if (painted >= 0 && changed_px > 400) {
      settled = now;
      changes++;
    }
    if (painted >= 0 && now - settled >= quiet) break;
    usleep(3000);
  }

  if (painted >= 0) usleep((useconds_t)idle * 1000);
  pid_t members[256];
  int n = family(child, members, 256);
  long rss = 0, pss = 0;
  printf(
      "{\"created\":%.1f,\"mapped\":%.1f,\"painted\":%.1f,\"settled\":%.1f,\"changes\":%d,\"width\":%d,\"height\":%d,"
      "\"pid\":%d,\"start\":%.3f,\"processes\":[",
      created, mapped, painted, settled, changes, width, height, child, start);
  for (int i = 0; i < n; i++) {
    char name[64];
    command_name(members[i], name, sizeof name);
    long r = field_kb(members[i], "status", "VmRSS"), p = field_kb(members[i], "smaps_rollup", "Pss");
    rss += r;
    pss += p;
    printf("%s{\"name\":\"%s\",\"pid\":%d,\"rssKb\":%ld,\"pssKb\":%ld}", i ? "," : "", name, members[i], r, p);
  }
  printf("],\"rssKb\":%ld,\"pssKb\":%ld}\n", rss, pss);
  fflush(stdout);
  for (int i = n - 1; i >= 0; i--) kill(members[i], SIGKILL);
  kill(-child, SIGKILL);
  waitpid(child, NULL, 0);
  XCloseDisplay(d);
  return painted >= 0 ? 0 : 1;
}
