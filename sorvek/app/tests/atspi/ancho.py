"""A screen reader's view of a canvas wider than the window: every node is
in the accessibility tree, on screen or not; Tab reaches the last one and
the canvas pans so that it shows; a reader's click on a node off screen
chooses it and brings it into view.

    /usr/bin/python3 ancho.py <sorvek-app>

Private X server, session bus and accessibility bus, as lector.py sets them
up. Exits 0 when every check held, 1 otherwise.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lector  # noqa: E402
from lector import Fallo, hasta, recorrer  # noqa: E402

ANCHO = 1200  # the window's width
# A chain of 11 nodes: an opened script is placed in layers along its
# cables, one column each, 250 pixels apart: 2,750 pixels wide.
NOMBRES = ["n%d" % i for i in range(11)]
DOCUMENTO = "n0 = 1\n" + "".join("n%d = n%d + 1\n" % (i, i - 1) for i in range(1, 11))


def comprobar(R, oido, x):
    app = lector.aplicacion(R, oido)

    def items():
        return [a for a in recorrer(app) if a.getRole() == R.ROLE_LIST_ITEM]

    def todos():
        v = items()
        return v if sorted(a.name for a in v) == sorted(NOMBRES) else None

    # 1. Every node, those beyond the window's right edge too, in one list,
    # in order, each with its value.
    v = hasta("los 11 nodos en el árbol", todos, oido=oido)
    if [a.name for a in v] != NOMBRES:
        raise Fallo("orden de los nodos: %r" % [a.name for a in v])
    if v[10].description != "11, calculado: n9 + 1":
        raise Fallo("valor de n10: %r" % v[10].description)
    lista = v[0].parent
    if lista.getRole() != R.ROLE_LIST or lista.childCount != 11:
        raise Fallo("la lista: %r con %d hijos" % (lista.getRoleName(), lista.childCount))

    def x_de(a):
        e = a.queryComponent().getExtents(R.WINDOW_COORDS)
        return e.x, e.x + e.width

    fuera = [a.name for a in v if x_de(a)[0] >= ANCHO]
    if not fuera:
        raise Fallo("ningún nodo fuera de la ventana: %r" % [x_de(a) for a in v])

    # 2. Tab walks to the last node, and the canvas follows it into view.
    for n in NOMBRES:
        m = oido.marca()
        x.teclas("Tab")
        oido.esperar("el foco en «%s» tras Tab" % n, lambda ev: any(
            t == "focus:" and rol == R.ROLE_LIST_ITEM and nombre == n
            for (t, rol, nombre, *_) in ev), m)
    ultimo = hasta("n10 en la ventana", lambda: [a for a in items() if a.name == "n10" and
                                                 0 <= x_de(a)[0] and x_de(a)[1] <= ANCHO],
                   oido=oido)[0]
    if not ultimo.getState().contains(R.STATE_SELECTED):
        raise Fallo("n10 no está seleccionado")
    if len(items()) != 11:
        raise Fallo("con el lienzo desplazado, %d nodos en el árbol" % len(items()))

    # 3. A reader's click on a node now off screen on the left chooses it
    # and brings it back.
    primero = [a for a in items() if a.name == "n0"][0]
    if x_de(primero)[1] > 0:
        raise Fallo("n0 sigue en la ventana: %r" % (x_de(primero),))
    m = oido.marca()
    accion = primero.queryAction()
    nombres = [accion.getName(i) for i in range(accion.nActions)]
    if "click" not in nombres or not accion.doAction(nombres.index("click")):
        raise Fallo("acciones de n0: %r" % nombres)
    oido.esperar("el foco en «n0» tras su click", lambda ev: any(
        t == "focus:" and nombre == "n0" for (t, _, nombre, *_) in ev), m)
    hasta("n0 de vuelta en la ventana", lambda: [a for a in items() if a.name == "n0" and
                                                 0 <= x_de(a)[0] < ANCHO], oido=oido)


def main():
    if len(sys.argv) != 2:
        print("uso: ancho.py <sorvek-app>", file=sys.stderr)
        return 2

    def todo(R, oido, x, _errores):
        comprobar(R, oido, x)
        print("bien: %d eventos oídos" % len(oido.eventos))

    return lector.correr(sys.argv[1], DOCUMENTO, todo, "sorvek-ancho-")


if __name__ == "__main__":
    sys.exit(main())
