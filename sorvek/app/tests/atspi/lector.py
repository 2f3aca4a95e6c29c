"""A screen reader's view of sorvek-app: the events it hears while a person
types a line, walks the nodes with Tab, cuts one and the status line changes.

    /usr/bin/python3 lector.py <sorvek-app>

Everything is private to the run: an X server (Xvfb), a session bus
(dbus-daemon), the accessibility bus launcher (which starts the registry),
and a home directory. pyatspi listens for events; xdotool types. Every wait
is bounded; a failure names what did not arrive and lists what did. Exits 0
when every check held, 1 otherwise.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

TITULO = "sorvek · el lienzo computacional"
ESPERA = 30.0  # seconds for any one step (an ASan build on two cores is slow)
DOCUMENTO = "masa = 10 kg\npeso = masa * 9.8 m/s^2\n"
EVENTOS = (
    "focus:",
    "object:state-changed:focused",
    "object:property-change:accessible-name",
    "object:text-changed",
    "object:children-changed",
)


class Fallo(Exception):
    pass


def iniciar(argv, **kw):
    return subprocess.Popen(argv, stdin=subprocess.DEVNULL, **kw)


def leer_linea(fd, limite, que):
    """One line from a pipe the child writes its address to."""
    fin = time.monotonic() + limite
    datos = b""
    os.set_blocking(fd, False)
    while b"\n" not in datos:
        if time.monotonic() > fin:
            raise Fallo("%s no respondió en %.0f s" % (que, limite))
        try:
            trozo = os.read(fd, 256)
        except BlockingIOError:
            time.sleep(0.02)
            continue
        if not trozo:
            raise Fallo("%s terminó sin responder" % que)
        datos += trozo
    return datos.split(b"\n", 1)[0].decode()


def xvfb(procesos):
    r, w = os.pipe()
    p = iniciar(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten",
                 "tcp"], pass_fds=(w,), stderr=subprocess.DEVNULL)
    procesos.append(p)
    os.close(w)
    try:
        return ":" + leer_linea(r, 10, "Xvfb")
    finally:
        os.close(r)


def bus_de_sesion(procesos):
    r, w = os.pipe()
    p = iniciar(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                 "--print-address=%d" % w], pass_fds=(w,), stderr=subprocess.DEVNULL)
    procesos.append(p)
    os.close(w)
    try:
        return leer_linea(r, 10, "dbus-daemon")
    finally:
        os.close(r)


class Oido:
    """The events heard, pumped from GLib's default context."""

    def __init__(self, pyatspi, glib):
        self.pyatspi = pyatspi
        self.ctx = glib.MainContext.default()
        self.eventos = []
        pyatspi.Registry.registerEventListener(self.oir, *EVENTOS)

    def oir(self, e):
        # Everything is read now: the source may be gone later.
        try:
            rol = e.source.getRole()
            nombre = e.source.name
        except Exception:  # a node already cut
            rol, nombre = None, None
        datos = e.any_data
        if datos is not None and not isinstance(datos, (str, int)):
            try:
                datos = ("acc", datos.getRole(), datos.name)
            except Exception:
                datos = ("acc", None, None)
        self.eventos.append((e.type, rol, nombre, e.detail1, e.detail2, datos))

    def bombear(self, segundos):
        fin = time.monotonic() + segundos
        while time.monotonic() < fin:
            while self.ctx.iteration(False):
                pass
            time.sleep(0.01)

    def esperar(self, que, pred, desde=0, limite=ESPERA):
        """Pumps until pred(events since `desde`) holds; its value."""
        fin = time.monotonic() + limite
        while True:
            while self.ctx.iteration(False):
                pass
            v = pred(self.eventos[desde:])
            if v:
                return v
            if time.monotonic() > fin:
                vistos = "\n".join("  %r" % (x,) for x in self.eventos[desde:][-30:])
                raise Fallo("no llegó: %s\neventos oídos desde entonces:\n%s" %
                            (que, vistos or "  (ninguno)"))
            time.sleep(0.01)

    def marca(self):
        return len(self.eventos)


def hasta(que, f, limite=ESPERA, oido=None):
    fin = time.monotonic() + limite
    ultimo = None
    while time.monotonic() < fin:
        try:
            v = f()
            if v:
                return v
        except Exception as e:  # the tree may change under the walk
            ultimo = e
        if oido:
            oido.bombear(0.05)
        else:
            time.sleep(0.05)
    raise Fallo("no llegó: %s (%r)" % (que, ultimo))


def recorrer(acc, profundidad=0):
    yield acc
    if profundidad > 64:
        return
    for i in range(acc.childCount):
        h = acc.getChildAtIndex(i)
        if h is not None:
            yield from recorrer(h, profundidad + 1)


def comprobar(pyatspi, oido, x, errores):
    R = pyatspi

    def aplicacion():
        escritorio = R.Registry.getDesktop(0)
        for i in range(escritorio.childCount):
            a = escritorio.getChildAtIndex(i)
            if a is not None and a.name == TITULO:
                return a
        return None

    app = hasta("la aplicación en el escritorio", aplicacion, oido=oido)

    # The tree once the first frame is in: the two nodes, the command line
    # and the status line.
    def partes():
        todos = list(recorrer(app))
        entrada = [a for a in todos if a.getRole() == R.ROLE_ENTRY]
        estado = [a for a in todos if a.getRole() == R.ROLE_STATUS_BAR]
        nodos = sorted(a.name for a in todos if a.getRole() == R.ROLE_LIST_ITEM)
        if len(entrada) != 1 or len(estado) != 1 or nodos != ["masa", "peso"]:
            return None
        return entrada[0], estado[0]

    entrada, estado = hasta("el árbol con los dos nodos, la entrada y el estado", partes, oido=oido)
    if entrada.name != "línea de órdenes":
        raise Fallo("nombre de la entrada: %r" % entrada.name)
    atributos = dict(a.split(":", 1) for a in estado.getAttributes())
    if atributos.get("container-live") != "polite" or atributos.get("live") != "polite":
        raise Fallo("la línea de estado no es una región viva: %r" % atributos)
    if not entrada.getState().contains(R.STATE_FOCUSED):
        raise Fallo("la entrada no tiene el foco al empezar")

    # 1. A typed line: the command input's text grows by insertions.
    m = oido.marca()
    x.escribir("a = 2")

    def tecleado(ev):
        texto = "".join(d for (t, rol, _, _, _, d) in ev
                        if t == "object:text-changed:insert" and rol == R.ROLE_ENTRY)
        return texto == "a = 2"

    oido.esperar('"a = 2" insertado en la entrada (object:text-changed:insert)', tecleado, m)
    texto = entrada.queryText()
    if texto.getText(0, -1) != "a = 2" or texto.characterCount != 5:
        raise Fallo("texto de la entrada: %r" % texto.getText(0, -1))

    # Enter: a node is added, the line is emptied.
    m = oido.marca()
    x.teclas("Return")
    oido.esperar("el nodo «a» agregado (object:children-changed:add)",
                 lambda ev: any(t == "object:children-changed:add" and d[1:] ==
                                (R.ROLE_LIST_ITEM, "a") for (t, _, _, _, _, d) in ev), m)
    oido.esperar('"a = 2" borrado de la entrada (object:text-changed:delete)',
                 lambda ev: any(t == "object:text-changed:delete" and rol == R.ROLE_ENTRY and
                                d == "a = 2" and a == 0 and b == 5
                                for (t, rol, _, a, b, d) in ev), m)

    # 2. The focus moves: the new node is selected, and so focused; Tab
    # walks on from it to the next node (around to the first).
    def foco_en(nombre):
        def pred(ev):
            foco = any(t == "focus:" and rol == R.ROLE_LIST_ITEM and n == nombre
                       for (t, rol, n, _, _, _) in ev)
            gana = any(t == "object:state-changed:focused" and a == 1 and n == nombre
                       for (t, _, n, a, _, _) in ev)
            return foco and gana
        return pred

    oido.esperar("el foco en «a» (focus: y object:state-changed:focused 1)", foco_en("a"), m)
    oido.esperar("la entrada pierde el foco (object:state-changed:focused 0)",
                 lambda ev: any(t == "object:state-changed:focused" and a == 0 and
                                rol == R.ROLE_ENTRY for (t, rol, _, a, _, _) in ev), m)
    m = oido.marca()
    x.teclas("Tab")
    oido.esperar("el foco en «masa» tras Tab", foco_en("masa"), m)
    oido.esperar("«a» pierde el foco (object:state-changed:focused 0)",
                 lambda ev: any(t == "object:state-changed:focused" and a == 0 and n == "a"
                                for (t, _, n, a, _, _) in ev), m)
    m = oido.marca()
    x.teclas("Tab")
    oido.esperar("el foco en «peso» tras el segundo Tab", foco_en("peso"), m)

    # 3. Delete on an empty line cuts the selected node; 4. the status line
    # says so, as a live region; the focus goes back to the input.
    m = oido.marca()
    x.teclas("Delete")
    oido.esperar("un nodo cortado (object:children-changed:remove)",
                 lambda ev: any(t == "object:children-changed:remove" for (t, *_) in ev), m)
    oido.esperar('"cortado" en la línea de estado (object:property-change:accessible-name)',
                 lambda ev: any(t == "object:property-change:accessible-name" and
                                rol == R.ROLE_STATUS_BAR and d == "cortado"
                                for (t, rol, _, _, _, d) in ev), m)
    oido.esperar('"cortado" leído en la línea de estado (object:text-changed:insert)',
                 lambda ev: any(t == "object:text-changed:insert" and rol == R.ROLE_STATUS_BAR and
                                d == "cortado" and a == 0 and b == 7
                                for (t, rol, _, a, b, d) in ev), m)
    oido.esperar("el foco de vuelta en la entrada (focus:)",
                 lambda ev: any(t == "focus:" and rol == R.ROLE_ENTRY
                                for (t, rol, *_) in ev), m)

    def quedan():
        nodos = sorted(a.name for a in recorrer(app) if a.getRole() == R.ROLE_LIST_ITEM)
        return nodos == ["a", "masa"]

    hasta("«peso» fuera del árbol", quedan, oido=oido)
    print("bien: %d eventos oídos" % len(oido.eventos))
    if os.environ.get("LECTOR_EVENTOS"):
        for e in oido.eventos:
            print("  %r" % (e,))


class X:
    def __init__(self, display, ventana):
        self.display, self.ventana = display, ventana

    def xdotool(self, *args):
        r = subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display),
                           capture_output=True, text=True, timeout=30)
        if r.returncode != 0:
            raise Fallo("xdotool %s: %s" % (" ".join(args), r.stderr.strip()))
        return r.stdout

    def escribir(self, texto):
        self.xdotool("type", "--delay", "60", "--window", self.ventana, texto)

    def teclas(self, *teclas):
        self.xdotool("key", "--delay", "60", "--window", self.ventana, *teclas)


def ventana_de(display, pid):
    fin = time.monotonic() + ESPERA
    env = dict(os.environ, DISPLAY=display)
    while time.monotonic() < fin:
        r = subprocess.run(["xdotool", "search", "--pid", str(pid)], env=env,
                           capture_output=True, text=True, timeout=10)
        ids = r.stdout.split()
        if ids:
            return ids[-1]
        time.sleep(0.1)
    raise Fallo("la ventana de sorvek-app no apareció")


def main():
    if len(sys.argv) != 2:
        print("uso: lector.py <sorvek-app>", file=sys.stderr)
        return 2
    for herramienta in ("Xvfb", "dbus-daemon", "xdotool"):
        if shutil.which(herramienta) is None:
            print("FALLO: falta %s" % herramienta, file=sys.stderr)
            return 1
    lanzador = "/usr/libexec/at-spi-bus-launcher"
    if not os.access(lanzador, os.X_OK):
        print("FALLO: falta %s (paquete at-spi2-core)" % lanzador, file=sys.stderr)
        return 1
    # A terminated run (a test timeout) still ends what it started.
    def terminar(*_):
        raise SystemExit(1)

    signal.signal(signal.SIGTERM, terminar)
    casa = tempfile.mkdtemp(prefix="sorvek-atspi-")
    procesos = []
    app = None
    salida, errores = [], []
    codigo = 0
    try:
        display = xvfb(procesos)
        bus = bus_de_sesion(procesos)
        os.environ.update({"DISPLAY": display, "DBUS_SESSION_BUS_ADDRESS": bus,
                           "HOME": casa, "XDG_CONFIG_HOME": os.path.join(casa, "conf"),
                           "XDG_RUNTIME_DIR": casa, "NO_AT_BRIDGE": "1"})
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        # The accessibility bus and its registry, before any client asks.
        procesos.append(iniciar([lanzador, "--launch-immediately"], stderr=subprocess.DEVNULL))
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import GLib
        import pyatspi
        oido = Oido(pyatspi, GLib)

        doc = os.path.join(casa, "lienzo.sorvek")
        with open(doc, "w") as f:
            f.write(DOCUMENTO)
        app = iniciar([sys.argv[1], doc], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                      env=os.environ, text=True, errors="replace")
        for flujo, destino in ((app.stdout, salida), (app.stderr, errores)):
            threading.Thread(target=lambda f=flujo, d=destino: d.extend(f), daemon=True).start()
        ventana = ventana_de(display, app.pid)
        x = X(display, ventana)
        # Keys go to the focused window; without a window manager, focus it.
        x.xdotool("windowfocus", "--sync", ventana)
        comprobar(pyatspi, oido, x, errores)
    except Fallo as e:
        print("FALLO: %s" % e, file=sys.stderr)
        codigo = 1
    except Exception as e:  # the client library's own errors
        print("FALLO: %s: %s" % (type(e).__name__, e), file=sys.stderr)
        codigo = 1
    except SystemExit:
        print("FALLO: terminado desde fuera", file=sys.stderr)
        codigo = 1
    if app is not None:
        if app.poll() is None:
            app.send_signal(signal.SIGTERM)  # the loop's quit: a clean exit
        try:
            fin = app.wait(timeout=15)
        except subprocess.TimeoutExpired:
            app.kill()
            fin = app.wait()
            print("FALLO: sorvek-app no terminó con SIGTERM", file=sys.stderr)
            codigo = 1
        if fin != 0:
            print("FALLO: sorvek-app salió con %d" % fin, file=sys.stderr)
            codigo = 1
        if codigo != 0:
            print("--- salida de sorvek-app ---\n%s--- errores de sorvek-app ---\n%s" %
                  ("".join(salida), "".join(errores)), file=sys.stderr)
    for p in reversed(procesos):
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
    shutil.rmtree(casa, ignore_errors=True)
    return codigo


if __name__ == "__main__":
    sys.exit(main())
