// Del arranque al primer cuadro: lanza un programa, ve con XDamage cuándo su
// ventana muestra algo por primera vez y cuándo deja de cambiar, y toma el
// pico de memoria del proceso al terminarlo. Mide varios programas por rondas
// alternadas, para que todos corran con la misma carga.
//
//   abrir-a-pixel [--rondas N] [--quieto MS] -- rótulo programa args... [-- rótulo ...]
//   --rondas N   veces que se lanza cada programa (3)
//   --quieto MS  tras el último cambio grande, cuánto esperar sin otro antes de
//                terminarlo (1500)
//   --capturas DIR  deja en DIR la imagen de cada ventana en su primer cuadro y
//                al terminarla (rótulo-ronda-primero.png, rótulo-ronda-fin.png)
//
// Primer cuadro: el primer aviso de daño tras el cual la ventana tiene más de
// un color (el fondo que pinta el servidor al mapearla no cuenta). Asentado:
// el último aviso de daño que cubre al menos un 2 % de la ventana (un cursor
// que parpadea no cuenta). Pico: ru_maxrss del proceso terminado con SIGTERM.
#define _POSIX_C_SOURCE 200809L
#define _DEFAULT_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <cairo/cairo.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kMaxProgramas = 8, kMaxRondas = 32, kMaxVentanas = 256 };

typedef struct {
  const char* rotulo;
  char** argv;
  double primero[kMaxRondas], asentado[kMaxRondas], pico_mib[kMaxRondas];
} Programa;

static double ahora_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static int cmp_double(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static double mediana(const double* v, int n) {
  double c[kMaxRondas];
  memcpy(c, v, sizeof(double) * (size_t)n);
  qsort(c, (size_t)n, sizeof *c, cmp_double);
  return c[n / 2];
}

static const char* g_capturas = NULL;

// La imagen de la ventana como PNG en DIR/rótulo-ronda-cuándo.png.
static void capturar(Display* d, Window w, const char* rotulo, int ronda, const char* cuando) {
  if (!g_capturas) return;
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a)) return;
  XImage* img = XGetImage(d, w, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
  if (!img) return;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, a.width, a.height);
  unsigned char* datos = cairo_image_surface_get_data(s);
  const int paso = cairo_image_surface_get_stride(s);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      *(unsigned*)(datos + y * paso + x * 4) = (unsigned)XGetPixel(img, x, y) & 0xffffffu;
  cairo_surface_mark_dirty(s);
  char ruta[4096];
  snprintf(ruta, sizeof ruta, "%s/%s-%d-%s.png", g_capturas, rotulo, ronda, cuando);
  for (char* c = ruta + strlen(g_capturas) + 1; *c; ++c)
    if (*c == '/' || *c == ' ' || *c == ',') *c = '-';
  cairo_surface_write_to_png(s, ruta);
  cairo_surface_destroy(s);
  XDestroyImage(img);
}

static int ignorar_error(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;  // una ventana que se fue entre el aviso y la pregunta
}

// Si la ventana tiene más de un color (leída en una rejilla gruesa).
static int pintada(Display* d, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.class != InputOutput || a.map_state != IsViewable ||
      a.width < 2 || a.height < 2)
    return 0;
  XImage* img = XGetImage(d, w, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
  if (!img) return 0;
  const unsigned long base = XGetPixel(img, 0, 0);
  int otro = 0;
  for (int y = 0; y < a.height && !otro; y += 3)
    for (int x = 0; x < a.width && !otro; x += 3) otro = XGetPixel(img, x, y) != base;
  XDestroyImage(img);
  return otro;
}

// Una corrida: el tiempo al primer cuadro y al asentado, en ms desde el
// lanzamiento, y el pico en MiB.
static int medir(Display* d, int ev_dano, Programa* p, int ronda, int quieto) {
  const Window raiz = DefaultRootWindow(d);
  XSelectInput(d, raiz, SubstructureNotifyMask);
  XSync(d, True);
  const double t0 = ahora_ms();
  const pid_t hijo = fork();
  if (hijo == 0) {
    execvp(p->argv[0], p->argv);
    _exit(127);
  }
  Window ventanas[kMaxVentanas];
  long areas[kMaxVentanas];
  int n = 0;
  double primero = -1, asentado = -1, ultimo = t0;
  Window visto = None;
  const double limite = t0 + 30000;
  for (;;) {
    const double t = ahora_ms();
    if (t > limite || (primero >= 0 && t - ultimo > quieto)) break;
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == CreateNotify && n < kMaxVentanas) {
        // Cada ventana nueva, antes de que dibuje nada: la de este programa
        // es una de ellas (no hay otro cliente que abra ventanas).
        XSelectInput(d, e.xcreatewindow.window, SubstructureNotifyMask);
        XWindowAttributes a;
        if (XGetWindowAttributes(d, e.xcreatewindow.window, &a) && a.class == InputOutput) {
          XDamageCreate(d, e.xcreatewindow.window, XDamageReportRawRectangles);
          ventanas[n] = e.xcreatewindow.window;
          areas[n] = (long)e.xcreatewindow.width * e.xcreatewindow.height;
          ++n;
        }
      } else if (e.type == ev_dano + XDamageNotify) {
        const XDamageNotifyEvent* de = (const XDamageNotifyEvent*)&e;
        const double cuando = ahora_ms();
        long area = 1;
        for (int i = 0; i < n; ++i)
          if (ventanas[i] == de->drawable) area = areas[i] > area ? areas[i] : area;
        const long rect = (long)de->area.width * de->area.height;
        if (primero < 0 && pintada(d, de->drawable)) {
          primero = cuando;
          capturar(d, de->drawable, p->rotulo, ronda, "primero");
          visto = de->drawable;
        }
        if (primero >= 0 && rect * 50 >= area) {
          asentado = cuando;
          ultimo = cuando;
        }
      } else if (e.type == ConfigureNotify) {
        for (int i = 0; i < n; ++i)
          if (ventanas[i] == e.xconfigure.window)
            areas[i] = (long)e.xconfigure.width * e.xconfigure.height;
      }
    }
    struct pollfd pf = {ConnectionNumber(d), POLLIN, 0};
    poll(&pf, 1, 5);
  }
  if (visto != None) capturar(d, visto, p->rotulo, ronda, "fin");
  kill(hijo, SIGTERM);
  int estado = 0;
  struct rusage uso;
  memset(&uso, 0, sizeof uso);
  wait4(hijo, &estado, 0, &uso);
  XSelectInput(d, raiz, NoEventMask);
  XSync(d, True);
  if (primero < 0) {
    fprintf(stderr, "abrir-a-pixel: %s no mostró nada en 30 s\n", p->rotulo);
    return 0;
  }
  p->primero[ronda] = primero - t0;
  p->asentado[ronda] = asentado - t0;
  p->pico_mib[ronda] = (double)uso.ru_maxrss / 1024.0;
  return 1;
}

int main(int argc, char** argv) {
  int rondas = 3, quieto = 1500;
  Programa programas[kMaxProgramas];
  int n_prog = 0;
  int i = 1;
  for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
    if (strcmp(argv[i], "--rondas") == 0 && i + 1 < argc) {
      rondas = atoi(argv[++i]);
    } else if (strcmp(argv[i], "--capturas") == 0 && i + 1 < argc) {
      g_capturas = argv[++i];
    } else if (strcmp(argv[i], "--quieto") == 0 && i + 1 < argc) {
      quieto = atoi(argv[++i]);
    } else {
      fprintf(stderr, "abrir-a-pixel: argumento no reconocido: %s\n", argv[i]);
      return 2;
    }
  }
  // Programas separados por "--": rótulo, programa y sus argumentos.
  while (i < argc && n_prog < kMaxProgramas) {
    ++i;  // el "--"
    if (i + 1 >= argc) break;
    Programa* p = &programas[n_prog++];
    memset(p, 0, sizeof *p);
    p->rotulo = argv[i++];
    p->argv = &argv[i];
    while (i < argc && strcmp(argv[i], "--") != 0) ++i;
    if (i < argc) argv[i] = NULL;  // fin de sus argumentos; el "--" ya se vio
  }
  if (n_prog == 0 || rondas <= 0 || rondas > kMaxRondas) {
    fprintf(stderr, "uso: abrir-a-pixel [--rondas N] [--quieto MS] -- rótulo programa args...\n");
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "abrir-a-pixel: no puedo abrir el servidor X\n");
    return 2;
  }
  XSetErrorHandler(ignorar_error);
  int ev_dano, err_dano;
  if (!XDamageQueryExtension(d, &ev_dano, &err_dano)) {
    fprintf(stderr, "abrir-a-pixel: el servidor no tiene DAMAGE\n");
    return 2;
  }
  int hechas[kMaxProgramas] = {0};
  for (int r = 0; r < rondas; ++r)
    for (int k = 0; k < n_prog; ++k)
      hechas[k] += medir(d, ev_dano, &programas[k], hechas[k], quieto);
  printf("%-36s %7s %22s %22s %18s\n", "programa", "rondas", "primer cuadro (ms)", "asentado (ms)",
         "pico (MiB)");
  for (int k = 0; k < n_prog; ++k) {
    Programa* p = &programas[k];
    const int m = hechas[k];
    if (m == 0) {
      printf("%-36s %7d %22s %22s %18s\n", p->rotulo, 0, "—", "—", "—");
      continue;
    }
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {0, 0, 0};
    for (int r = 0; r < m; ++r) {
      const double v[3] = {p->primero[r], p->asentado[r], p->pico_mib[r]};
      for (int c = 0; c < 3; ++c) {
        lo[c] = v[c] < lo[c] ? v[c] : lo[c];
        hi[c] = v[c] > hi[c] ? v[c] : hi[c];
      }
    }
    char col[3][64];
    const double* series[3] = {p->primero, p->asentado, p->pico_mib};
    for (int c = 0; c < 3; ++c)
      snprintf(col[c], sizeof col[c], "%.0f (%.0f–%.0f)", mediana(series[c], m), lo[c], hi[c]);
    snprintf(col[2], sizeof col[2], "%.1f (%.1f–%.1f)", mediana(p->pico_mib, m), lo[2], hi[2]);
    printf("%-36s %7d %22s %22s %18s\n", p->rotulo, m, col[0], col[1], col[2]);
  }
  XCloseDisplay(d);
  return 0;
}
