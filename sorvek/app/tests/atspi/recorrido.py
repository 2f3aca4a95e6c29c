"""The whole job as a screen-reader user does it, read through pyatspi: a knob
is a slider (its role, its range and step, its number set by a client and by
Right and Left), Ctrl+K makes a knob and a constant again, a curve, a field
and a yupana are read as words, every command's status line is announced
once (a step with the selected node's new value, entering a subgraph with its
name, undo, a cut, didactic mode, a refused Ctrl+Enter), a node's
description tells its value, its kind and its formula, and the command
line's placeholder is read once.

    /usr/bin/python3 recorrido.py <sorvek-app>

Runs privately as lector.py does (its X server, buses and helpers). Exits 0
when every check held, 1 otherwise.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lector  # noqa: E402
from lector import Fallo, hasta, recorrer  # noqa: E402

# Seven nodes, all on screen: k, j, f, g, nuevo, saldo, s (in id order, as Tab
# walks them).
DOCUMENTO = """k = deslizador 0..10 paso 1 = 5
j = deslizador -1..1 = 0
f = (k - 2)^2
g = k * j
nuevo = saldo * 1.05
saldo = retardo(1000 EUR) <- nuevo
s = subgrafo
  y = k * 2
fin
"""
NODOS = ("k", "j", "f", "g", "nuevo", "saldo", "s")

EVENTOS = ("object:property-change:accessible-value", "object:announcement")


def comprobar(pyatspi, oido, x, errores):
    R = pyatspi
    pyatspi.Registry.registerEventListener(oido.oir, *EVENTOS)

    app = lector.aplicacion(R, oido)

    def uno(rol, nombre=None):
        for a in recorrer(app):
            if a.getRole() == rol and (nombre is None or a.name == nombre):
                return a
        return None

    def nodo(nombre):
        for a in recorrer(app):
            if a.name == nombre and a.getRole() in (R.ROLE_SLIDER, R.ROLE_LIST_ITEM):
                return a
        return None

    def imagen(empieza):
        for a in recorrer(app):
            if a.getRole() == R.ROLE_IMAGE and a.name.startswith(empieza):
                return a.name
        return None

    def elegir(nombre):
        """Tab until the focus is on `nombre`."""
        a = nodo(nombre)
        if a is not None and a.getState().contains(R.STATE_FOCUSED):
            return
        for _ in range(len(NODOS)):
            m = oido.marca()
            x.teclas("Tab")
            foco = oido.esperar("el foco en un nodo tras Tab", lambda ev: [
                n for (t, rol, n, *_) in ev
                if t == "focus:" and rol in (R.ROLE_SLIDER, R.ROLE_LIST_ITEM)], m)
            if foco[-1] == nombre:
                return
        raise Fallo("Tab no llegó a «%s»" % nombre)

    def descrito(nombre, texto):
        hasta("«%s» descrito «%s»" % (nombre, texto),
              lambda: nodo(nombre) is not None and nodo(nombre).description == texto, oido=oido,
              limite=lector.ESPERA)

    def anuncios(desde):
        return [d for (t, _, _, _, _, d) in oido.eventos[desde:] if t == "object:announcement"]

    def orden(teclas, anuncio, que=None):
        """Keys that make one command: exactly one announcement, this one."""
        m = oido.marca()
        x.teclas(*teclas)
        oido.esperar("el anuncio %r tras %s" % (anuncio, que or "+".join(teclas)),
                     lambda ev: anuncios(m), m)
        oido.bombear(0.3)  # a second one would come with the same frame
        if anuncios(m) != [anuncio]:
            raise Fallo("tras %s se anunció %r, no [%r]" % (que or teclas, anuncios(m), anuncio))

    def valor_dicho(nombre, texto, desde):
        oido.esperar("«%s» en %s (object:property-change:accessible-value)" % (texto, nombre),
                     lambda ev: any(t == "object:property-change:accessible-value" and
                                    n == nombre and d == texto
                                    for (t, _, n, _, _, d) in ev), desde)

    entrada = hasta("la línea de órdenes", lambda: uno(R.ROLE_ENTRY), oido=oido)
    estado = uno(R.ROLE_STATUS_BAR)
    hasta("los siete nodos", lambda: all(nodo(n) for n in NODOS), oido=oido)
    # A client that listens for announcements hears them as such.
    oido.bombear(0.5)

    # A knob is a slider: its range, step and number.
    k = nodo("k")
    if k.getRole() != R.ROLE_SLIDER:
        raise Fallo("«k» no es un deslizador: %s" % k.getRoleName())
    if not k.getState().contains(R.STATE_HORIZONTAL):
        raise Fallo("«k» no tiene el estado horizontal")
    v = k.queryValue()
    rango = (v.minimumValue, v.maximumValue, v.minimumIncrement, v.currentValue)
    if rango != (0, 10, 1, 5):
        raise Fallo("Value de «k»: %r" % (rango,))
    # Its number is the slider's: the description tells the kind of knob.
    if k.description != "perilla de 0 a 10, paso 1":
        raise Fallo("descripción de «k»: %r" % k.description)
    j = nodo("j").queryValue()
    if (j.minimumValue, j.maximumValue, j.currentValue) != (-1, 1, 0) or \
            abs(j.minimumIncrement - 0.02) > 1e-12:
        raise Fallo("Value de «j» (un centésimo del rango): %r" %
                    ((j.minimumValue, j.maximumValue, j.minimumIncrement, j.currentValue),))

    # Each kind of node tells what it is, a computed one its formula.
    for nombre, texto in (("f", "9, calculado: (k - 2)^2"), ("g", "0, calculado: k * j"),
                          ("saldo", "1000 EUR, retardo desde 1000 EUR, toma «nuevo» del paso "
                                    "anterior"),
                          ("s", "10, subgrafo de 1 nodo")):
        if nodo(nombre).description != texto:
            raise Fallo("descripción de «%s»: %r, no %r" % (nombre, nodo(nombre).description,
                                                             texto))

    # The placeholder is read while the keyboard is on the line.
    marcador = entrada.description
    if not marcador:
        raise Fallo("la línea de órdenes empieza sin su marcador")

    # Tab: the knob takes the focus; the line gives up its placeholder.
    m = oido.marca()
    x.teclas("Tab")
    oido.esperar("el foco en el deslizador «k»", lambda ev: any(
        t == "focus:" and rol == R.ROLE_SLIDER and n == "k" for (t, rol, n, *_) in ev), m)
    oido.esperar("el marcador fuera de la descripción de la línea", lambda ev: any(
        t == "object:property-change:accessible-description" and rol == R.ROLE_ENTRY and d == ""
        for (t, rol, _, _, _, d) in ev), m)

    # Right and Left with an empty line: one step each, as in a slider.
    pasos = oido.marca()
    for tecla, numero in (("Right", 6), ("Right", 7), ("Left", 6)):
        m = oido.marca()
        x.teclas(tecla)
        valor_dicho("k", str(numero), m)
        if k.queryValue().currentValue != numero:
            raise Fallo("CurrentValue de «k» tras %s: %r" % (tecla, k.queryValue().currentValue))
    descrito("f", "16, calculado: (k - 2)^2")
    # Each step is heard once, as its number: the knob's description stays.
    cambios = [d for (t, _, n, _, _, d) in oido.eventos[pasos:]
               if t == "object:property-change:accessible-description" and n == "k"]
    if cambios:
        raise Fallo("la descripción de «k» cambió con sus pasos: %r" % cambios)

    # A client sets the number: the knob moves as a drag moves it, and what
    # is computed from it follows.
    m = oido.marca()
    k.queryValue().currentValue = 8.0
    valor_dicho("k", "8", m)
    descrito("f", "36, calculado: (k - 2)^2")
    # Out of range: it stops at the end.
    m = oido.marca()
    k.queryValue().currentValue = 25.0
    valor_dicho("k", "10", m)
    # A move is undone as a drag is.
    orden(["ctrl+z"], "deshecho: mover perilla «k»")
    hasta("«k» de vuelta en 8", lambda: k.queryValue().currentValue == 8, oido=oido)
    orden(["ctrl+z"], "deshecho: mover perilla «k»")
    hasta("«k» de vuelta en 6", lambda: k.queryValue().currentValue == 6, oido=oido)

    # The charts in words: the selected node over one knob is a curve, over
    # two a field.
    elegir("f")
    curva = hasta("la curva de «f» como imagen con nombre",
                  lambda: imagen("curva de «f»"), oido=oido)
    # Lowest and highest of the points drawn (64 across the range).
    if curva != ("curva de «f» sobre «k» de 0 a 10: mínimo 0.00403124 en k = 2.06349; máximo 64 "
                 "en k = 10"):
        raise Fallo("la curva se lee %r" % curva)
    # Heard with the node that has the focus.
    descrito("f", "16, calculado: (k - 2)^2, " + curva)
    m = oido.marca()
    elegir("g")
    descrito("f", "16, calculado: (k - 2)^2")
    # f loses its curve once the focus has left it, so that the change is
    # not read as the focused node's.
    orden_oido = [(t, n) for (t, _, n, *_) in oido.eventos[m:]
                  if (t, n) in (("focus:", "g"), ("object:property-change:accessible-description",
                                                   "f"))]
    if orden_oido != [("focus:", "g"), ("object:property-change:accessible-description", "f")]:
        raise Fallo("el foco y la descripción de «f», en este orden: %r" % orden_oido)
    campo = hasta("el campo de «g» como imagen con nombre", lambda: imagen("campo del"),
                  oido=oido)
    # ∂g/∂k = j and ∂g/∂j = k: the longest arrow where both are largest.
    if campo != ("campo del gradiente de «g» sobre «k» de 0 a 10 y «j» de -1 a 1: flecha más "
                 "larga 10.0499 en k = 10, j = -1"):
        raise Fallo("el campo se lee %r" % campo)
    descrito("g", "0, calculado: k * j, " + campo)
    orden(["ctrl+Return"], "eso no es un subgrafo")

    # Didactic mode: a whole number is a yupana, read as its number.
    orden(["ctrl+d"], "modo didáctico: los enteros se ven como yupanas")
    yupana = hasta("la yupana de «s»", lambda: imagen("yupana de «s»"), oido=oido)
    if yupana != "yupana de «s»: 12":
        raise Fallo("la yupana se lee %r" % yupana)
    orden(["ctrl+d"], "modo didáctico apagado")

    # A time step: the step and the selected node's new value.
    elegir("saldo")
    orden(["space"], "paso 1 · saldo: 1050 EUR")
    descrito("saldo", "1050 EUR, retardo desde 1000 EUR, toma «nuevo» del paso anterior")
    orden(["space"], "paso 2 · saldo: 1102.5 EUR")

    # Into a subgraph: its name is heard, and the breadcrumb is in the tree.
    elegir("s")
    orden(["ctrl+Return"], "adentro de «s»")
    hasta("«y» en el árbol", lambda: nodo("y"), oido=oido)
    if estado.description != "dentro de s":
        raise Fallo("la miga en la línea de estado: %r" % estado.description)
    orden(["Escape"], "de vuelta")
    hasta("la miga fuera", lambda: estado.description == "", oido=oido)

    # A cut and its undo.
    elegir("f")
    orden(["Delete"], "cortado")
    hasta("«f» fuera del árbol", lambda: nodo("f") is None, oido=oido)
    orden(["ctrl+z"], "deshecho: cortar «f»")
    hasta("«f» de vuelta", lambda: nodo("f"), oido=oido)

    # Ctrl+K: the selected knob becomes a constant, and a knob again.
    elegir("k")
    orden(["ctrl+k"], "de vuelta a constante")
    hasta("«k» constante", lambda: nodo("k").getRole() == R.ROLE_LIST_ITEM and
          nodo("k").description == "6, constante", oido=oido)
    orden(["ctrl+k"], "perilla: arrastrala")
    hasta("«k» deslizador", lambda: nodo("k").getRole() == R.ROLE_SLIDER, oido=oido)
    v = nodo("k").queryValue()
    if not v.minimumValue <= 6 == v.currentValue <= v.maximumValue:
        raise Fallo("la perilla hecha de «k»: %r" % ((v.minimumValue, v.maximumValue,
                                                      v.currentValue),))

    # Back on the line: the placeholder is not read again.
    m = oido.marca()
    x.escribir("z")
    oido.esperar("el foco en la línea al escribir", lambda ev: any(
        t == "focus:" and rol == R.ROLE_ENTRY for (t, rol, *_) in ev), m)
    if entrada.description != "":
        raise Fallo("de vuelta en la línea, su descripción: %r" % entrada.description)
    dichas = [d for (t, rol, _, _, _, d) in oido.eventos
              if t == "object:property-change:accessible-description" and rol == R.ROLE_ENTRY]
    if dichas != [""]:
        raise Fallo("descripciones de la línea: %r" % dichas)
    # A node in error: the status line shows its error, not the help.
    x.teclas("BackSpace")
    x.escribir("g = k + 1 m")
    x.teclas("Return")
    hasta("«g» en error", lambda: nodo("g") is not None and
          nodo("g").getState().contains(R.STATE_INVALID_ENTRY), oido=oido)
    error = nodo("g").description.split(", ")[0]
    elegir("s")
    elegir("g")
    hasta("el error de «g» en la línea de estado", lambda: estado.name == "g: " + error,
          oido=oido)
    print("bien: %d eventos oídos; anunciado: %s" % (len(oido.eventos), " / ".join(anuncios(0))))


# Eleven nodes in a chain, laid out left to right: wider than the window.
ANCHO = "n0 = 1\n" + "".join("n%d = n%d + 1\n" % (i, i - 1) for i in range(1, 11))


def comprobar_ancho(pyatspi, oido, x, errores):
    """Every node of a canvas wider than the window is in the tree, and Tab
    reaches each and brings it into view."""
    R = pyatspi

    app = lector.aplicacion(R, oido)
    nombres = ["n%d" % i for i in range(11)]

    def items():
        return {a.name: a for a in recorrer(app) if a.getRole() == R.ROLE_LIST_ITEM}

    hasta("los once nodos en el árbol", lambda: sorted(items()) == sorted(nombres), oido=oido)
    lista = next(a for a in recorrer(app) if a.getRole() == R.ROLE_LIST)

    def caja(a):
        e = a.queryComponent().getExtents(R.DESKTOP_COORDS)
        return e.x, e.y, e.x + e.width, e.y + e.height

    for nombre in nombres:
        m = oido.marca()
        x.teclas("Tab")
        oido.esperar("el foco en «%s» tras Tab" % nombre, lambda ev: any(
            t == "focus:" and n == nombre for (t, _, n, *_) in ev), m)

        def a_la_vista():
            a, (x0, y0, x1, y1) = items()[nombre], caja(lista)
            ax0, ay0, ax1, ay1 = caja(a)
            return (a.getState().contains(R.STATE_SHOWING) and x0 <= ax0 and ax1 <= x1 and
                    y0 <= ay0 and ay1 <= y1)

        hasta("«%s» dentro de la ventana" % nombre, a_la_vista, oido=oido)
    print("bien: los once nodos en el árbol, cada uno a la vista tras Tab")



def comprobar_reescritura(pyatspi, oido, x, errores):
    """A rewrite tells the node's new value and how many others changed
    with it: the ten after n0 in the chain."""
    R = pyatspi
    hasta("la aplicación en el escritorio", lambda: any(
        a is not None and a.name == lector.TITULO for a in R.Registry.getDesktop(0)), oido=oido)
    anunciados = []
    R.Registry.registerEventListener(lambda e: anunciados.append(e.any_data),
                                     "object:announcement")
    oido.bombear(0.5)
    x.escribir("n0 = 5")
    x.teclas("Return")
    hasta("la reescritura anunciada", lambda: anunciados, oido=oido)
    if len(anunciados) != 1 or not re.match(
            r"reescrito «n0» · antes: \S+ · ahora: 5 · cambiaron otros 10 nodos$", anunciados[0]):
        raise Fallo("la reescritura de «n0» se anunció %r" % anunciados)
    print("bien: anunciado %r" % anunciados[0])


def main():
    # One document per process, as pyatspi keeps its first bus:
    # SORVEK_RECORRIDO=ancho walks a canvas wider than the window,
    # =reescritura hears a rewrite's count.
    otro = os.environ.get("SORVEK_RECORRIDO")
    if otro == "ancho":
        return lector.main(ANCHO, comprobar_ancho, "recorrido.py")
    if otro == "reescritura":
        return lector.main(ANCHO, comprobar_reescritura, "recorrido.py")
    return lector.main(DOCUMENTO, comprobar, "recorrido.py")


if __name__ == "__main__":
    sys.exit(main())
