"""An assistive client for the accessibility probe, through pyatspi.

Run inside a private session bus (dbus-run-session) with DISPLAY set:
    cliente.py <probe executable>
Starts the probe, finds it on the desktop, checks the roles, names, states
and extents of its tree against the probe's known layout, finds its
secondary window's tree beside the main one, sees the window with the
keyboard focus as the active one, clicks its button
through the Action interface and waits for the probe to print the button's
message. Exits 0 when all of it held, 1 with the reason otherwise.
"""

import os
import signal
import subprocess
import sys
import threading
import time

import pyatspi

TITULO = "mirvane sonda atspi"
LIMITE = 20.0  # seconds for the whole run


class Fallo(Exception):
    pass


def hasta(fin, que, f):
    """Polls f until it gives something truthy, or fails at the deadline."""
    ultimo = None
    while time.monotonic() < fin:
        try:
            v = f()
            if v:
                return v
        except Exception as e:  # the tree may change under the walk
            ultimo = e
        time.sleep(0.02)
    raise Fallo("no llegó: %s (%r)" % (que, ultimo))


def igual(visto, esperado, que):
    if visto != esperado:
        raise Fallo("%s: %r, se esperaba %r" % (que, visto, esperado))


def origen_ventana(fin):
    """The probe window's top-left corner on screen, from the X server."""

    def buscar():
        r = subprocess.run(["xdotool", "search", "--name", "^%s$" % TITULO],
                           capture_output=True, text=True, timeout=5)
        ids = r.stdout.split()
        if not ids:
            return None
        g = subprocess.run(["xdotool", "getwindowgeometry", "--shell", ids[0]],
                           capture_output=True, text=True, timeout=5)
        campos = dict(l.split("=", 1) for l in g.stdout.split() if "=" in l)
        return (int(campos["X"]), int(campos["Y"]))

    return hasta(fin, "la ventana de la sonda", buscar)


def aplicacion():
    escritorio = pyatspi.Registry.getDesktop(0)
    for i in range(escritorio.childCount):
        a = escritorio.getChildAtIndex(i)
        if a is not None and a.name == TITULO:
            return a
    return None


def extension(acc, coords):
    e = acc.queryComponent().getExtents(coords)
    return (e.x, e.y, e.width, e.height)


def comprobar(sonda, salida):
    fin = time.monotonic() + LIMITE
    app = hasta(fin, "la aplicación en el escritorio", aplicacion)
    igual(app.getRole(), pyatspi.ROLE_APPLICATION, "rol de la aplicación")
    igual(app.toolkitName, "Mirvane", "toolkit")

    # The window, its root view and the three controls, once the first
    # frame has been drawn.
    def controles():
        if app.childCount < 1:
            return None
        ventana = app.getChildAtIndex(0)
        if ventana.childCount != 1:
            return None
        vista = ventana.getChildAtIndex(0)
        if vista.childCount != 3:
            return None
        return ventana, vista, [vista.getChildAtIndex(i) for i in range(3)]

    ventana, vista, (boton, caja, campo) = hasta(fin, "el árbol de la sonda", controles)

    # The secondary window: the application's second child, with its tree.
    def secundaria():
        if app.childCount != 2:
            return None
        otra = app.getChildAtIndex(1)
        if otra.childCount != 1:
            return None
        return otra, otra.getChildAtIndex(0)

    otra, hola = hasta(fin, "el árbol de la ventana secundaria", secundaria)
    igual((otra.getRole(), otra.name), (pyatspi.ROLE_FRAME, "mirvane sonda secundaria"),
          "la ventana secundaria")
    igual((hola.getRole(), hola.name), (pyatspi.ROLE_LABEL, "Hola"), "la etiqueta secundaria")
    igual(otra.getIndexInParent(), 1, "índice de la ventana secundaria")
    igual(otra.parent.name, TITULO, "padre de la ventana secundaria")
    igual(ventana.getRole(), pyatspi.ROLE_FRAME, "rol de la ventana")
    igual(ventana.name, TITULO, "nombre de la ventana")
    igual(ventana.parent.name, TITULO, "padre de la ventana")
    igual(vista.getRole(), pyatspi.ROLE_PANEL, "rol de la vista")
    igual([(c.getRole(), c.name) for c in (boton, caja, campo)],
          [(pyatspi.ROLE_PUSH_BUTTON, "Aceptar"), (pyatspi.ROLE_CHECK_BOX, "Recordar"),
           (pyatspi.ROLE_ENTRY, "Nombre")], "roles y nombres")
    igual(campo.description, "Su nombre", "descripción del campo")
    igual(campo.getAttributes(), ["valuetext:Ana"], "atributos del campo")
    igual(boton.getIndexInParent(), 0, "índice del botón")
    igual(campo.getIndexInParent(), 2, "índice del campo")
    igual(boton.getApplication().name, TITULO, "aplicación del botón")

    estados = caja.getState()
    for s in (pyatspi.STATE_CHECKED, pyatspi.STATE_ENABLED, pyatspi.STATE_VISIBLE):
        if not estados.contains(s):
            raise Fallo("la casilla no tiene %s" % s)
    estados = campo.getState()
    for s in (pyatspi.STATE_EDITABLE, pyatspi.STATE_FOCUSABLE, pyatspi.STATE_SINGLE_LINE):
        if not estados.contains(s):
            raise Fallo("el campo no tiene %s" % s)

    # Extents: the layout in window coordinates; on screen, moved by the
    # window's origin.
    ox, oy = origen_ventana(fin)
    esperado = {"boton": (0, 0, 120, 40), "caja": (0, 40, 160, 40), "campo": (0, 80, 200, 30),
                "vista": (0, 0, 320, 240)}
    for nombre, acc in (("boton", boton), ("caja", caja), ("campo", campo), ("vista", vista)):
        x, y, w, h = esperado[nombre]
        igual(extension(acc, pyatspi.WINDOW_COORDS), (x, y, w, h), "extensión de " + nombre)
        igual(extension(acc, pyatspi.DESKTOP_COORDS), (ox + x, oy + y, w, h),
              "extensión en pantalla de " + nombre)
    igual(extension(ventana, pyatspi.WINDOW_COORDS), (0, 0, 320, 240), "extensión de la ventana")
    # A moved window moves the screen extents with it.
    ventana_x = subprocess.run(["xdotool", "search", "--name", "^%s$" % TITULO],
                               capture_output=True, text=True, timeout=5).stdout.split()[0]
    nx, ny = ox + 37, oy + 23
    subprocess.run(["xdotool", "windowmove", ventana_x, str(nx), str(ny)], check=True, timeout=5)
    hasta(fin, "la extensión tras mover la ventana",
          lambda: extension(boton, pyatspi.DESKTOP_COORDS) == (nx, ny, 120, 40))
    ox, oy = nx, ny
    en_punto = vista.queryComponent().getAccessibleAtPoint(ox + 60, oy + 60, pyatspi.DESKTOP_COORDS)
    igual(en_punto.name if en_punto else None, "Recordar", "el nodo bajo (60, 60)")

    # The window with the keyboard focus is the active one, whichever it is.
    def activa(acc):
        return acc.getState().contains(pyatspi.STATE_ACTIVE)

    def enfocar(titulo):
        r = subprocess.run(["xdotool", "search", "--name", "^%s$" % titulo],
                           capture_output=True, text=True, timeout=5)
        subprocess.run(["xdotool", "windowfocus", r.stdout.split()[0]], check=True, timeout=5)

    enfocar("mirvane sonda secundaria")
    hasta(fin, "la ventana secundaria activa", lambda: activa(otra) and not activa(ventana))
    enfocar(TITULO)
    hasta(fin, "la ventana principal activa", lambda: activa(ventana) and not activa(otra))

    # The button's click action reaches the application as its message.
    accion = boton.queryAction()
    nombres = [accion.getName(i) for i in range(accion.nActions)]
    if "click" not in nombres:
        raise Fallo("el botón no ofrece click: %r" % nombres)
    if not accion.doAction(nombres.index("click")):
        raise Fallo("doAction respondió False")
    hasta(fin, "el mensaje del botón", lambda: "msg click aceptar" in salida())


def main():
    if len(sys.argv) != 2:
        print("uso: cliente.py <sonda>", file=sys.stderr)
        return 2
    lineas = []
    sonda = subprocess.Popen([sys.argv[1]], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True, env=os.environ)
    errores = []

    def leer(flujo, destino):
        for l in flujo:
            destino.append(l)

    hilos = [threading.Thread(target=leer, args=(sonda.stdout, lineas), daemon=True),
             threading.Thread(target=leer, args=(sonda.stderr, errores), daemon=True)]
    for h in hilos:
        h.start()
    codigo = 0
    try:
        comprobar(sonda, lambda: "".join(lineas))
    except Exception as e:
        print("FALLO: %s" % e, file=sys.stderr)
        codigo = 1
    if sonda.poll() is None:
        sonda.send_signal(signal.SIGTERM)  # the loop's quit: a clean exit
    try:
        fin = sonda.wait(timeout=5)
    except subprocess.TimeoutExpired:
        sonda.kill()
        fin = sonda.wait()
        print("FALLO: la sonda no terminó", file=sys.stderr)
        codigo = 1
    for h in hilos:
        h.join(timeout=5)
    sonda.stdout.close()
    sonda.stderr.close()
    if fin != 0:
        print("FALLO: la sonda salió con %d" % fin, file=sys.stderr)
        codigo = 1
    if codigo != 0:
        print("--- salida de la sonda ---\n%s--- errores de la sonda ---\n%s" %
              ("".join(lineas), "".join(errores)), file=sys.stderr)
    return codigo


if __name__ == "__main__":
    sys.exit(main())
