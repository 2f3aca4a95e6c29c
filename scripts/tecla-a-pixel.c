// De la tecla al píxel: XTest manda una tecla a una ventana y XDamage ve
// cuándo cambia y cuánto. Mide varias ventanas del mismo servidor X por
// rondas alternadas, para que todas corran con la misma carga.
//
//   tecla-a-pixel [opciones] objetivo...
//     objetivo: nombre=TEXTO (título, _NET_WM_NAME o WM_NAME, que contenga
//               TEXTO), pid=N (_NET_WM_PID) o id=0xVENTANA; con "rótulo:"
//               delante, el rótulo de su fila (rótulo:nombre=...).
//   --teclas N      teclas por objetivo en total (300)
//   --rondas N      rondas en que se reparten, alternando objetivos (3)
//   --intervalo MS  entre una tecla y la siguiente (150)
//   --espera MS     tras hallar las ventanas, antes de la primera tecla (1000)
//   --texto TEXTO   los caracteres que se escriben; tras cada tanda de ellos,
//                   otros tantos BackSpace, para que la línea no crezca ("abcdefgh")
//   --crudo         además, una línea por tecla en la salida de error
//   --capturas DIR  al final escribe TEXTO una vez más en cada ventana y deja
//                   en DIR su imagen (rótulo.png), para mirarla
//   --paso DX,DY    en los objetivos de arrastre, cuánto se mueve el puntero
//                   en cada evento (0,40); en los de rueda, nada
//
// Un objetivo con ":arrastre=X,Y" detrás (pid=123:arrastre=600,300) no recibe
// teclas: en cada ronda se aprieta el botón 1 en (X, Y) de su ventana y cada
// evento mueve el puntero un paso y el siguiente lo devuelve (un arrastre de
// ida y vuelta: un paneo sobre el fondo del lienzo, o una perilla por su
// riel). Con ":rueda", cada evento es un giro de la rueda sobre el centro de
// la ventana, uno hacia abajo y el siguiente hacia arriba (el desplazamiento
// de un editor). La latencia de un evento va del instante antes de mandarlo
// al primer aviso de daño, como la de una tecla.
//
// Latencia de una tecla: desde el instante antes de mandarla hasta el primer
// aviso de daño de la ventana (o de una hija) que llega después. Píxeles: la
// suma de las áreas dañadas hasta la tecla siguiente. «fin» va hasta el último
// aviso de la ráfaga del primero (avisos a menos de 3 ms uno de otro): un
// cuadro que se manda en trozos, como un paneo que copia lo que se movió y
// luego dibuja la franja nueva, está entero en pantalla ahí. La primera tecla de cada
// ventana se da aparte (la de una ventana recién abierta) y no entra en la
// mediana ni en el p95.
#define _POSIX_C_SOURCE 200809L
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <cairo/cairo.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { kMaxObjetivos = 8, kMaxVentanas = 64 };
static const double kRafagaMs = 3.0;

typedef struct {
  double latencia_ms;  // < 0: la ventana no cambió antes de la tecla siguiente
  // El último aviso de la ráfaga del primero (avisos a menos de kRafagaMs uno
  // de otro): un cuadro que llega en varios trozos (lo que se movió y luego la
  // franja nueva) termina ahí, no en el primero.
  double fin_ms;
  int rafaga_cerrada;
  long pixeles;
  int es_caracter;
} Medida;

typedef struct {
  const char* rotulo;
  const char* tipo;  // "nombre", "pid", "id"
  const char* valor;
  Window ventana;
  Window vigiladas[kMaxVentanas];  // la ventana y sus hijas, cada una con su Damage
  Damage danos[kMaxVentanas];
  int n_vigiladas;
  Medida* medidas;
  int n_medidas;
  enum { kTeclas, kArrastre, kRueda } modo;
  int ax, ay;  // arrastre: dónde se aprieta, en la ventana
} Objetivo;

static double ahora_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static int ventana_coincide(Display* d, Window w, const Objetivo* o) {
  if (strcmp(o->tipo, "pid") == 0) {
    Atom pid = XInternAtom(d, "_NET_WM_PID", True);
    if (pid == None) return 0;
    Atom tipo;
    int formato;
    unsigned long n, resto;
    unsigned char* datos = NULL;
    int si = 0;
    if (XGetWindowProperty(d, w, pid, 0, 1, False, XA_CARDINAL, &tipo, &formato, &n, &resto,
                           &datos) == Success &&
        datos && n == 1)
      si = (unsigned long)(*(unsigned long*)datos) == strtoul(o->valor, NULL, 10);
    if (datos) XFree(datos);
    return si;
  }
  // Por nombre: _NET_WM_NAME (UTF-8) o WM_NAME.
  Atom nombre = XInternAtom(d, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom tipo;
  int formato;
  unsigned long n, resto;
  unsigned char* datos = NULL;
  int si = 0;
  if (XGetWindowProperty(d, w, nombre, 0, 1024, False, utf8, &tipo, &formato, &n, &resto, &datos) ==
          Success &&
      datos && n > 0)
    si = strstr((const char*)datos, o->valor) != NULL;
  if (datos) XFree(datos);
  if (si) return 1;
  char* viejo = NULL;
  if (XFetchName(d, w, &viejo) && viejo) {
    si = strstr(viejo, o->valor) != NULL;
    XFree(viejo);
  }
  return si;
}

// La primera ventana visible del árbol que coincide, en profundidad.
static Window buscar(Display* d, Window w, const Objetivo* o) {
  XWindowAttributes a;
  if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && ventana_coincide(d, w, o))
    return w;
  Window raiz, padre, *hijas = NULL;
  unsigned int n = 0;
  Window hallada = None;
  if (XQueryTree(d, w, &raiz, &padre, &hijas, &n)) {
    for (unsigned int i = 0; i < n && hallada == None; ++i) hallada = buscar(d, hijas[i], o);
    if (hijas) XFree(hijas);
  }
  return hallada;
}

static void vigilar(Display* d, Objetivo* o, Window w) {
  if (o->n_vigiladas >= kMaxVentanas) return;
  XWindowAttributes a;
  // Una ventana de solo entrada no se dibuja (y DAMAGE la rechaza).
  if (XGetWindowAttributes(d, w, &a) && a.class == InputOutput) {
    o->vigiladas[o->n_vigiladas] = w;
    o->danos[o->n_vigiladas] = XDamageCreate(d, w, XDamageReportRawRectangles);
    ++o->n_vigiladas;
  }
  Window raiz, padre, *hijas = NULL;
  unsigned int n = 0;
  if (XQueryTree(d, w, &raiz, &padre, &hijas, &n)) {
    for (unsigned int i = 0; i < n; ++i) vigilar(d, o, hijas[i]);
    if (hijas) XFree(hijas);
  }
}

static int es_de(const Objetivo* o, Drawable w) {
  for (int i = 0; i < o->n_vigiladas; ++i)
    if (o->vigiladas[i] == w) return 1;
  return 0;
}

// Manda la tecla del carácter c (0: BackSpace), con Shift si hace falta.
static void mandar(Display* d, char c) {
  KeyCode codigo = XKeysymToKeycode(d, XK_BackSpace);
  int mayus = 0;
  if (c) {
    char t[2] = {c, 0};
    KeySym s = XStringToKeysym(t);
    if (s == NoSymbol) s = (KeySym)(unsigned char)c;
    codigo = XKeysymToKeycode(d, s);
    mayus = XkbKeycodeToKeysym(d, codigo, 0, 0) != s;
  }
  const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
  if (mayus) XTestFakeKeyEvent(d, shift, True, CurrentTime);
  XTestFakeKeyEvent(d, codigo, True, CurrentTime);
  XTestFakeKeyEvent(d, codigo, False, CurrentTime);
  if (mayus) XTestFakeKeyEvent(d, shift, False, CurrentTime);
  XFlush(d);
}

// La esquina de la ventana en la pantalla.
static void origen(Display* d, Window w, int* x, int* y) {
  Window hija;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, x, y, &hija);
}

// Un evento de puntero del objetivo: el n-ésimo paso de su arrastre, o un
// giro de rueda.
static void mover(Display* d, const Objetivo* o, int n, int px, int py) {
  int x0, y0;
  origen(d, o->ventana, &x0, &y0);
  if (o->modo == kArrastre) {
    const int ida = n % 2 == 0;
    XTestFakeMotionEvent(d, -1, x0 + o->ax + (ida ? px : 0), y0 + o->ay + (ida ? py : 0),
                         CurrentTime);
  } else {
    const unsigned boton = n % 2 == 0 ? 5 : 4;
    XTestFakeButtonEvent(d, boton, True, CurrentTime);
    XTestFakeButtonEvent(d, boton, False, CurrentTime);
  }
  XFlush(d);
}

// Descarta los eventos que lleguen durante ms milisegundos.
static void dejar_pasar(Display* d, double ms) {
  const double hasta = ahora_ms() + ms;
  while (ahora_ms() < hasta) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
    }
    struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, 10);
  }
}

// La imagen de la ventana como PNG; 0 si no se pudo leer.
static int capturar(Display* d, Window w, const char* ruta) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a)) return 0;
  XImage* img = XGetImage(d, w, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
  if (!img) return 0;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, a.width, a.height);
  unsigned char* datos = cairo_image_surface_get_data(s);
  const int paso = cairo_image_surface_get_stride(s);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      *(unsigned*)(datos + y * paso + x * 4) = (unsigned)XGetPixel(img, x, y) & 0xffffffu;
  cairo_surface_mark_dirty(s);
  const int hecho = cairo_surface_write_to_png(s, ruta) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  XDestroyImage(img);
  return hecho;
}

static int cmp_double(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static double percentil(double* v, int n, double p) {
  if (n == 0) return -1;
  qsort(v, (size_t)n, sizeof *v, cmp_double);
  int i = (int)(p * (n - 1) + 0.5);
  return v[i];
}

int main(int argc, char** argv) {
  int teclas = 300, rondas = 3, intervalo = 150, espera = 1000, crudo = 0;
  const char* texto = "abcdefgh";
  const char* capturas = NULL;
  int paso_x = 0, paso_y = 40;
  Objetivo objetivos[kMaxObjetivos];
  int n_obj = 0;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (strcmp(a, "--teclas") == 0 && i + 1 < argc) {
      teclas = atoi(argv[++i]);
    } else if (strcmp(a, "--rondas") == 0 && i + 1 < argc) {
      rondas = atoi(argv[++i]);
    } else if (strcmp(a, "--intervalo") == 0 && i + 1 < argc) {
      intervalo = atoi(argv[++i]);
    } else if (strcmp(a, "--espera") == 0 && i + 1 < argc) {
      espera = atoi(argv[++i]);
    } else if (strcmp(a, "--texto") == 0 && i + 1 < argc) {
      texto = argv[++i];
    } else if (strcmp(a, "--capturas") == 0 && i + 1 < argc) {
      capturas = argv[++i];
    } else if (strcmp(a, "--paso") == 0 && i + 1 < argc) {
      if (sscanf(argv[++i], "%d,%d", &paso_x, &paso_y) != 2) {
        fprintf(stderr, "tecla-a-pixel: --paso DX,DY\n");
        return 2;
      }
    } else if (strcmp(a, "--crudo") == 0) {
      crudo = 1;
    } else if (n_obj < kMaxObjetivos && strchr(a, '=')) {
      Objetivo* o = &objetivos[n_obj++];
      memset(o, 0, sizeof *o);
      char* copia = strdup(a);
      char* dos_puntos = strchr(copia, ':');
      char* igual = strchr(copia, '=');
      if (dos_puntos && dos_puntos < igual) {
        *dos_puntos = '\0';
        o->rotulo = copia;
        copia = dos_puntos + 1;
        igual = strchr(copia, '=');
      }
      *igual = '\0';
      o->tipo = copia;
      o->valor = igual + 1;
      char* modo = strchr(igual + 1, ':');
      if (modo) {
        *modo++ = '\0';
        if (strcmp(modo, "rueda") == 0) {
          o->modo = kRueda;
        } else if (sscanf(modo, "arrastre=%d,%d", &o->ax, &o->ay) == 2) {
          o->modo = kArrastre;
        } else {
          fprintf(stderr, "tecla-a-pixel: modo no reconocido: %s\n", modo);
          return 2;
        }
      }
      if (!o->rotulo) o->rotulo = strdup(a);
    } else {
      fprintf(stderr, "tecla-a-pixel: argumento no reconocido: %s\n", a);
      return 2;
    }
  }
  if (n_obj == 0 || teclas <= 0 || rondas <= 0 || strlen(texto) == 0) {
    fprintf(stderr,
            "uso: tecla-a-pixel [--teclas N] [--rondas N] [--intervalo MS] [--espera MS] "
            "[--texto T] [--crudo] objetivo...\n");
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "tecla-a-pixel: no puedo abrir el servidor X\n");
    return 2;
  }
  int ev_dano, err_dano, ev_xtest, err_xtest, may, men;
  if (!XDamageQueryExtension(d, &ev_dano, &err_dano) ||
      !XTestQueryExtension(d, &ev_xtest, &err_xtest, &may, &men)) {
    fprintf(stderr, "tecla-a-pixel: el servidor no tiene DAMAGE o XTEST\n");
    return 2;
  }
  const Window raiz = DefaultRootWindow(d);
  for (int i = 0; i < n_obj; ++i) {
    Objetivo* o = &objetivos[i];
    if (strcmp(o->tipo, "id") == 0) {
      o->ventana = (Window)strtoul(o->valor, NULL, 0);
    } else {
      // Hasta 30 s: el programa puede estar aún abriendo su ventana.
      for (int t = 0; t < 300 && o->ventana == None; ++t) {
        o->ventana = buscar(d, raiz, o);
        if (o->ventana == None) {
          struct timespec p = {0, 100 * 1000 * 1000};
          nanosleep(&p, NULL);
        }
      }
    }
    if (o->ventana == None) {
      fprintf(stderr, "tecla-a-pixel: no hallo la ventana %s=%s\n", o->tipo, o->valor);
      return 1;
    }
    vigilar(d, o, o->ventana);
    o->medidas = calloc((size_t)teclas, sizeof(Medida));
  }
  XSync(d, False);
  const size_t largo = strlen(texto);

  // Espera a que cada ventana se asiente, descartando su daño.
  dejar_pasar(d, espera);

  const int por_ronda = (teclas + rondas - 1) / rondas;
  for (int r = 0; r < rondas; ++r) {
    for (int i = 0; i < n_obj; ++i) {
      Objetivo* o = &objetivos[i];
      XRaiseWindow(d, o->ventana);
      XSetInputFocus(d, o->ventana, RevertToParent, CurrentTime);
      XSync(d, False);
      // El foco hace redibujar: su daño no es de ninguna tecla.
      dejar_pasar(d, 300);
      if (o->modo != kTeclas) {
        int x0, y0;
        origen(d, o->ventana, &x0, &y0);
        XWindowAttributes wa;
        XGetWindowAttributes(d, o->ventana, &wa);
        if (o->modo == kArrastre) {
          XTestFakeMotionEvent(d, -1, x0 + o->ax, y0 + o->ay, CurrentTime);
          XTestFakeButtonEvent(d, 1, True, CurrentTime);
        } else {
          XTestFakeMotionEvent(d, -1, x0 + wa.width / 2, y0 + wa.height / 2, CurrentTime);
        }
        XFlush(d);
        // Lo que dibujen el puntero y la presión no es de ningún evento.
        dejar_pasar(d, 300);
      }
      for (int k = 0; k < por_ronda && o->n_medidas < teclas; ++k) {
        const int n = o->n_medidas;
        // Tandas de `largo` caracteres seguidas de otros tantos BackSpace.
        const size_t en_ciclo = (size_t)n % (2 * largo);
        const int caracter = en_ciclo < largo;
        Medida* m = &o->medidas[n];
        m->es_caracter = caracter;
        m->latencia_ms = -1;
        m->fin_ms = -1;
        m->rafaga_cerrada = 0;
        const double t0 = ahora_ms();
        if (o->modo == kTeclas) {
          mandar(d, caracter ? texto[en_ciclo] : 0);
        } else {
          // Todos los eventos cuentan como del mismo tipo.
          m->es_caracter = 1;
          mover(d, o, n, paso_x, paso_y);
        }
        const double hasta = t0 + intervalo;
        for (;;) {
          while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != ev_dano + XDamageNotify) continue;
            const XDamageNotifyEvent* de = (const XDamageNotifyEvent*)&e;
            if (!es_de(o, de->drawable)) continue;
            const double t = ahora_ms() - t0;
            if (m->latencia_ms < 0) {
              m->latencia_ms = m->fin_ms = t;
            } else if (!m->rafaga_cerrada) {
              if (t - m->fin_ms <= kRafagaMs)
                m->fin_ms = t;
              else
                m->rafaga_cerrada = 1;
            }
            m->pixeles += (long)de->area.width * de->area.height;
          }
          const double queda = hasta - ahora_ms();
          if (queda <= 0) break;
          struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
          poll(&p, 1, (int)(queda + 1));
        }
        if (crudo)
          fprintf(stderr, "%s\t%d\t%s\t%.2f\t%ld\n", o->rotulo, n, caracter ? "car" : "bs",
                  m->latencia_ms, m->pixeles);
        o->n_medidas = n + 1;
      }
      if (o->modo == kArrastre) {
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XFlush(d);
        dejar_pasar(d, 300);
      }
    }
  }

  int puntero = 0;
  for (int i = 0; i < n_obj; ++i) puntero = puntero || objetivos[i].modo != kTeclas;
  printf("%-28s %7s %9s %8s %8s %10s %9s %9s %12s %7s\n", "objetivo",
         puntero ? "eventos" : "teclas", "1.ª (ms)", "med (ms)", "p95 (ms)", "máx (ms)", "fin med",
         "fin p95", puntero ? "píx/evento" : "píx/carácter", "sin daño");
  for (int i = 0; i < n_obj; ++i) {
    Objetivo* o = &objetivos[i];
    double* lat = calloc((size_t)o->n_medidas, sizeof(double));
    double* fin = calloc((size_t)o->n_medidas, sizeof(double));
    int n_lat = 0, sin_dano = 0, n_car = 0;
    double pix_car = 0;
    for (int k = 1; k < o->n_medidas; ++k) {
      const Medida* m = &o->medidas[k];
      if (m->latencia_ms < 0) {
        ++sin_dano;
        continue;
      }
      fin[n_lat] = m->fin_ms;
      lat[n_lat++] = m->latencia_ms;
      if (m->es_caracter) {
        pix_car += (double)m->pixeles;
        ++n_car;
      }
    }
    const double maximo = n_lat ? percentil(lat, n_lat, 1.0) : -1;
    printf("%-28s %7d %9.1f %8.1f %8.1f %10.1f %9.1f %9.1f %12.0f %7d\n", o->rotulo, o->n_medidas,
           o->medidas[0].latencia_ms, percentil(lat, n_lat, 0.5), percentil(lat, n_lat, 0.95),
           maximo, percentil(fin, n_lat, 0.5), percentil(fin, n_lat, 0.95),
           n_car ? pix_car / n_car : 0.0, sin_dano);
    free(fin);
    free(lat);
  }
  if (capturas) {
    for (int i = 0; i < n_obj; ++i) {
      Objetivo* o = &objetivos[i];
      XRaiseWindow(d, o->ventana);
      XSetInputFocus(d, o->ventana, RevertToParent, CurrentTime);
      dejar_pasar(d, 300);
      for (size_t k = 0; o->modo == kTeclas && k < largo; ++k) {
        mandar(d, texto[k]);
        dejar_pasar(d, intervalo);
      }
      dejar_pasar(d, 500);
      char ruta[4096];
      snprintf(ruta, sizeof ruta, "%s/%s.png", capturas, o->rotulo);
      for (char* c = ruta + strlen(capturas) + 1; *c; ++c)
        if (*c == '/' || *c == ' ' || *c == ',') *c = '-';
      if (!capturar(d, o->ventana, ruta))
        fprintf(stderr, "tecla-a-pixel: no pude capturar %s\n", o->rotulo);
    }
  }
  XCloseDisplay(d);
  return 0;
}
