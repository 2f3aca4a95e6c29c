"""A screen reader's view of sorvek-app: the events it hears while a person
types a line, walks the nodes with Tab, cuts one and the status line changes;
then what a screen reader such as Orca needs of the window: the active frame,
the keys handed to the registry's key listeners (one of which may consume
them), the command line's caret, selection and edits, the focus on the line
while typing, what a node holds, and the announcements of a save, a node's
error and a refused line.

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
    "window:activate",
    "window:deactivate",
    "object:state-changed:active",
    "object:state-changed:selected",
    "object:state-changed:showing",
    "object:state-changed:invalid-entry",
    "object:text-caret-moved",
    "object:text-selection-changed",
    "object:property-change:accessible-description",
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
        self.teclas = []
        self.consumir = set()
        pyatspi.Registry.registerEventListener(self.oir, *EVENTOS)

    def oir_tecla(self, e):
        """A keystroke listener: notes the key, keeps it when asked to."""
        self.teclas.append((e.type, e.event_string, e.id, e.hw_code, e.is_text))
        return e.type == self.pyatspi.KEY_PRESSED_EVENT and e.event_string in self.consumir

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


def comprobar_lector(pyatspi, oido, x, app):
    """What a screen reader needs beyond the tree (1-6 below)."""
    R = pyatspi

    def frame():
        for i in range(app.childCount):
            h = app.getChildAtIndex(i)
            if h is not None and h.getRole() == R.ROLE_FRAME:
                return h
        return None

    def entrada():
        for a in recorrer(app):
            if a.getRole() == R.ROLE_ENTRY:
                return a
        return None

    def items():
        return [a for a in recorrer(app) if a.getRole() == R.ROLE_LIST_ITEM]

    def item(nombre):
        for a in items():
            if a.name == nombre:
                return a
        return None

    def hubo(tipo, **como):
        def pred(ev):
            for (t, rol, nombre, a, b, d) in ev:
                if t != tipo:
                    continue
                if "rol" in como and rol != como["rol"]:
                    continue
                if "nombre" in como and nombre != como["nombre"]:
                    continue
                if "a" in como and a != como["a"]:
                    continue
                if "d" in como and not como["d"](d):
                    continue
                return True
            return False
        return pred

    # 1. The frame is active: told when the window took the keyboard focus,
    # and again when it gives it up and takes it back.
    ventana = frame()
    oido.esperar("window:activate en la ventana", hubo("window:activate", rol=R.ROLE_FRAME), 0)
    oido.esperar("object:state-changed:active 1 en la ventana",
                 hubo("object:state-changed:active", rol=R.ROLE_FRAME, a=1), 0)
    if not ventana.getState().contains(R.STATE_ACTIVE):
        raise Fallo("la ventana enfocada no tiene el estado active")
    m = oido.marca()
    x.enfocar_raiz()
    oido.esperar("window:deactivate al perder el foco",
                 hubo("window:deactivate", rol=R.ROLE_FRAME), m)
    oido.esperar("object:state-changed:active 0",
                 hubo("object:state-changed:active", rol=R.ROLE_FRAME, a=0), m)
    if ventana.getState().contains(R.STATE_ACTIVE):
        raise Fallo("la ventana sin foco sigue con el estado active")
    m = oido.marca()
    x.xdotool("windowfocus", x.ventana)
    oido.esperar("window:activate al volver el foco",
                 hubo("window:activate", rol=R.ROLE_FRAME), m)
    # Then where the keys go, as a toolkit's focused widget tells it.
    oido.esperar("el foco dicho en la entrada tras activarse la ventana",
                 hubo("focus:", rol=R.ROLE_ENTRY), m)

    # 2. Every key goes to the registry's key listeners first; a key one of
    # them consumes never reaches the line.
    linea = entrada()
    R.Registry.registerKeystrokeListener(oido.oir_tecla, mask=R.allModifiers(),
                                         kind=(R.KEY_PRESSED_EVENT, R.KEY_RELEASED_EVENT),
                                         synchronous=True, preemptive=True)
    oido.consumir = {"z"}
    oido.teclas.clear()
    x.escribir("bz = 3")
    texto = linea.queryText()
    try:
        hasta('"b = 3" en la entrada (la z consumida)',
              lambda: texto.getText(0, -1) == "b = 3", oido=oido, limite=10)
    except Fallo as e:
        raise Fallo("%s: %r; teclas oídas: %r" % (e, texto.getText(0, -1), oido.teclas))
    pulsadas = [s for (t, s, _, _, _) in oido.teclas if t == R.KEY_PRESSED_EVENT]
    sueltas = [s for (t, s, _, _, _) in oido.teclas if t == R.KEY_RELEASED_EVENT]
    if pulsadas[:6] != ["b", "z", "space", "=", "space", "3"] or len(sueltas) < 6:
        raise Fallo("teclas oídas por el registro: %r" % (oido.teclas,))
    if not all(es for (t, s, _, _, es) in oido.teclas if s in ("b", "z", "3")):
        raise Fallo("una letra sin is_text: %r" % (oido.teclas,))
    R.Registry.deregisterKeystrokeListener(oido.oir_tecla, mask=R.allModifiers(),
                                           kind=(R.KEY_PRESSED_EVENT, R.KEY_RELEASED_EVENT))
    oido.consumir = set()

    # 3. The caret and the selection of the line, and a client's edits.
    def cursor_en(k):
        return lambda ev: any(t == "object:text-caret-moved" and a == k and rol == R.ROLE_ENTRY
                              for (t, rol, _, a, _, _) in ev)

    if texto.caretOffset != 5:
        raise Fallo("cursor tras escribir: %d" % texto.caretOffset)
    for tecla, k in (("Left", 4), ("Left", 3), ("Left", 2), ("Home", 0), ("End", 5)):
        m = oido.marca()
        x.teclas(tecla)
        oido.esperar("text-caret-moved a %d tras %s" % (k, tecla), cursor_en(k), m)
        if texto.caretOffset != k:
            raise Fallo("CaretOffset %d tras %s, no %d" % (texto.caretOffset, tecla, k))
    m = oido.marca()
    x.teclas("shift+Home")
    oido.esperar("text-selection-changed tras Shift+Home",
                 hubo("object:text-selection-changed", rol=R.ROLE_ENTRY), m)
    if texto.getNSelections() != 1 or tuple(texto.getSelection(0)) != (0, 5):
        raise Fallo("selección: %d %r" % (texto.getNSelections(), texto.getSelection(0)))
    m = oido.marca()
    if not texto.setCaretOffset(1):
        raise Fallo("SetCaretOffset(1) no se aceptó")
    oido.esperar("text-caret-moved a 1 tras SetCaretOffset", cursor_en(1), m)
    if texto.getNSelections() != 0:
        raise Fallo("la selección sigue tras SetCaretOffset")
    if not texto.setSelection(0, 2, 4):
        raise Fallo("SetSelection no se aceptó")
    hasta("la selección (2, 4)", lambda: tuple(texto.getSelection(0)) == (2, 4), oido=oido)
    editable = linea.queryEditableText()
    editable.insertText(0, "x", 1)
    hasta('"xb = 3" tras InsertText', lambda: texto.getText(0, -1) == "xb = 3", oido=oido)
    editable.deleteText(0, 1)
    hasta('"b = 3" tras DeleteText', lambda: texto.getText(0, -1) == "b = 3", oido=oido)
    editable.setTextContents("c = 4")
    hasta('"c = 4" tras SetTextContents', lambda: texto.getText(0, -1) == "c = 4", oido=oido)

    # 4. The focus follows the keys: Enter focuses the new node, typing puts
    # the focus back on the line, and a client's grabFocus does too.
    m = oido.marca()
    x.teclas("Return")
    oido.esperar("el foco en «c» tras Enter", hubo("focus:", rol=R.ROLE_LIST_ITEM, nombre="c"), m)
    m = oido.marca()
    x.escribir("d")
    oido.esperar("el foco en la entrada al escribir", hubo("focus:", rol=R.ROLE_ENTRY), m)
    hasta("la entrada enfocada", lambda: linea.getState().contains(R.STATE_FOCUSED), oido=oido)
    m = oido.marca()
    x.teclas("Tab")
    oido.esperar("el foco en un nodo tras Tab", hubo("focus:", rol=R.ROLE_LIST_ITEM), m)
    m = oido.marca()
    if not linea.queryComponent().grabFocus():
        raise Fallo("grabFocus en la entrada dio False")
    oido.esperar("el foco en la entrada tras grabFocus", hubo("focus:", rol=R.ROLE_ENTRY), m)
    x.teclas("BackSpace")
    hasta("la entrada vacía", lambda: texto.getText(0, -1) == "", oido=oido)

    # 5. What a node holds: its value as the item's description, its error
    # with invalid-entry, selection as selected/selectable, the items of one
    # list that names them.
    masa = hasta("«masa» con su valor", lambda: item("masa") if item("masa") and
                 item("masa").description == "10 kg, constante" else None, oido=oido)
    lista = masa.parent
    if lista.getRole() != R.ROLE_LIST:
        raise Fallo("los nodos no están en una lista: %r" % lista.getRoleName())
    padre_de = [r for r in lista.getRelationSet()
                if r.getRelationType() == R.RELATION_NODE_PARENT_OF]
    nombres = sorted(r.getTarget(i).name for r in padre_de for i in range(r.getNTargets()))
    if nombres != ["a", "c", "masa"]:
        raise Fallo("la lista nombra a: %r" % nombres)
    for a in items():
        estado = a.getState()
        if not estado.contains(R.STATE_SELECTABLE) or estado.contains(R.STATE_CHECKED):
            raise Fallo("«%s» no es seleccionable o está marcado" % a.name)
    m = oido.marca()
    x.teclas("Tab")
    oido.esperar("un nodo seleccionado (state-changed:selected 1)",
                 hubo("object:state-changed:selected", rol=R.ROLE_LIST_ITEM, a=1), m)
    m = oido.marca()
    x.escribir("masa = 20 kg")
    x.teclas("Return")
    oido.esperar('"20 kg" en la descripción de «masa»',
                 hubo("object:property-change:accessible-description", nombre="masa",
                      d=lambda d: d == "20 kg, constante"), m)
    m = oido.marca()
    x.escribir("e = 1 m + 1 s")
    x.teclas("Return")
    oido.esperar("«e» con invalid-entry", lambda ev: item("e") is not None and
                 item("e").getState().contains(R.STATE_INVALID_ENTRY), m)
    # The description is the error, then the node's kind.
    error = item("e").description.split(", ")[0]
    if not error:
        raise Fallo("«e» falla sin texto de error")

    # 6. Heard wherever the focus is: the error just written, a save, and a
    # refused line, each once. Without a client that listens for
    # announcements, a notification shows under the frame.
    def avisos(ev):
        return [d for (t, rol, _, a, _, d) in ev
                if t == "object:state-changed:showing" and rol == R.ROLE_NOTIFICATION and a == 1]

    oido.esperar("el error de «e» avisado", lambda ev: avisos(ev), m)
    nota = [a for a in recorrer(frame()) if a.getRole() == R.ROLE_NOTIFICATION]
    if len(nota) != 1 or error not in nota[0].name:
        raise Fallo("aviso del error: %r" % [a.name for a in nota])
    m = oido.marca()
    x.teclas("ctrl+s")
    oido.esperar('"guardado" avisado', lambda ev: any(
        t == "object:property-change:accessible-name" and rol == R.ROLE_NOTIFICATION and
        d.startswith("guardado") for (t, rol, _, _, _, d) in ev), m)
    oido.bombear(0.5)
    if len(avisos(oido.eventos[m:])) != 1:
        raise Fallo("un guardado, %d avisos" % len(avisos(oido.eventos[m:])))
    anuncios = []
    R.Registry.registerEventListener(lambda e: anuncios.append(e.any_data), "object:announcement")
    oido.bombear(0.5)
    m = oido.marca()
    x.escribir("f = (")
    x.teclas("Return")
    hasta("la línea rechazada anunciada (object:announcement)", lambda: anuncios, oido=oido)
    if len(anuncios) != 1 or not anuncios[0]:
        raise Fallo("anuncios: %r" % anuncios)
    if avisos(oido.eventos[m:]):
        raise Fallo("con un oyente de anuncios, también un aviso")


def aplicacion(R, oido):
    """The program's application on the registry's desktop, once it is there."""

    def en_el_escritorio():
        escritorio = R.Registry.getDesktop(0)
        for i in range(escritorio.childCount):
            a = escritorio.getChildAtIndex(i)
            if a is not None and a.name == TITULO:
                return a
        return None

    return hasta("la aplicación en el escritorio", en_el_escritorio, oido=oido)


def comprobar(pyatspi, oido, x, errores):
    R = pyatspi

    app = aplicacion(R, oido)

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
    comprobar_lector(pyatspi, oido, x, app)
    print("bien: %d eventos oídos" % len(oido.eventos))
    if os.environ.get("LECTOR_EVENTOS"):
        for e in oido.eventos:
            print("  %r" % (e,))


class X:
    def __init__(self, display, ventana, bombear):
        self.display, self.ventana = display, ventana
        # The window waits on our keystroke listener while a key goes in:
        # events are pumped while xdotool runs.
        self.bombear = bombear

    def xdotool(self, *args):
        p = subprocess.Popen(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        fin = time.monotonic() + 30
        while p.poll() is None and time.monotonic() < fin:
            self.bombear(0.02)
        if p.poll() is None:
            p.kill()
        out, err = p.communicate()
        if p.returncode != 0:
            raise Fallo("xdotool %s: %s" % (" ".join(args), err.strip()))
        return out

    def enfocar_raiz(self):
        raiz = self.xdotool("search", "--maxdepth", "0", "--name", "").split()[0]
        self.xdotool("windowfocus", raiz)

    def escribir(self, texto):
        self.xdotool("type", "--delay", "60", "--window", self.ventana, texto)

    def teclas(self, *teclas):
        self.xdotool("key", "--delay", "60", "--window", self.ventana, *teclas)


def ventana_de(display, pid):
    fin = time.monotonic() + ESPERA
    env = dict(os.environ, DISPLAY=display)
    while time.monotonic() < fin:
        # Only a mapped window takes the focus.
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env,
                           capture_output=True, text=True, timeout=10)
        ids = r.stdout.split()
        if ids:
            return ids[-1]
        time.sleep(0.1)
    raise Fallo("la ventana de sorvek-app no apareció")


def correr(programa, documento, comprobar, prefijo="sorvek-atspi-", entorno=None):
    """Opens `programa` on `documento` in a private X server, session bus and
    accessibility bus, runs comprobar(pyatspi, oido, x, errores) against it,
    and ends it all. Returns the exit code: 0 when every check held."""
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
    casa = tempfile.mkdtemp(prefix=prefijo)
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
        os.environ.update(entorno or {})
        # The accessibility bus and its registry, before any client asks.
        procesos.append(iniciar([lanzador, "--launch-immediately"], stderr=subprocess.DEVNULL))
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import GLib
        import pyatspi
        oido = Oido(pyatspi, GLib)

        doc = os.path.join(casa, "lienzo.sorvek")
        with open(doc, "w") as f:
            f.write(documento)
        app = iniciar([programa, doc], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                      env=os.environ, text=True, errors="replace")
        for flujo, destino in ((app.stdout, salida), (app.stderr, errores)):
            threading.Thread(target=lambda f=flujo, d=destino: d.extend(f), daemon=True).start()
        ventana = ventana_de(display, app.pid)
        x = X(display, ventana, oido.bombear)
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


def main(documento=DOCUMENTO, comprobar=comprobar, uso="lector.py"):
    """Runs `comprobar` against the sorvek-app named on the command line, on
    `documento`, everything private."""
    if len(sys.argv) != 2:
        print("uso: %s <sorvek-app>" % uso, file=sys.stderr)
        return 2
    return correr(sys.argv[1], documento, comprobar)


if __name__ == "__main__":
    sys.exit(main())
