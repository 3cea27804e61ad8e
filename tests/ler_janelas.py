#!/usr/bin/python3
# Reads the program's windows as a screen reader does, over the session's
# accessibility bus (AT-SPI): for each shown top-level window whose title is
# the first argument, the texts of its shown labels and the rows of its
# tables, cell by cell. Prints one JSON line, a list of
# {"titulo", "textos", "linhas"}; {"erro": ...} when the bus cannot be read.
# With --ligar (--desligar) it only turns the session's screen reader setting
# on (off), as a screen reader started before the program (and ended after
# it) would.
import json
import sys

import dbus

ACC = "org.a11y.atspi.Accessible"
TABELA = "org.a11y.atspi.Table"
PROPS = "org.freedesktop.DBus.Properties"
VISIVEL = 1 << 30  # ATSPI_STATE_VISIBLE, in the first word of GetState
MOSTRADO = 1 << 25  # ATSPI_STATE_SHOWING


def main():
    titulo = sys.argv[1]
    sessao = dbus.SessionBus()
    # What a screen reader does as it starts: programs that follow the
    # setting (Qt's do) put their windows on the accessibility bus.
    sessao.get_object("org.a11y.Bus", "/org/a11y/bus").Set(
        "org.a11y.Status", "IsEnabled", dbus.Boolean(titulo != "--desligar"), dbus_interface=PROPS)
    if titulo in ("--ligar", "--desligar"):
        print("[]", flush=True)
        return
    endereco = sessao.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(dbus_interface="org.a11y.Bus")
    a11y = dbus.bus.BusConnection(str(endereco))

    def objeto(ref):
        return a11y.get_object(str(ref[0]), str(ref[1]))

    def nome(o):
        return str(o.Get(ACC, "Name", dbus_interface=PROPS))

    def papel(o):
        return str(o.GetRoleName(dbus_interface=ACC))

    def mostrado(o):
        estado = o.GetState(dbus_interface=ACC)
        return bool(int(estado[0]) & VISIVEL) and bool(int(estado[0]) & MOSTRADO)

    def filhos(o):
        return [objeto(r) for r in o.GetChildren(dbus_interface=ACC)]

    def ler(o, janela):
        if not mostrado(o):
            return
        p = papel(o)
        if p == "label":
            janela["textos"].append(nome(o))
        if TABELA in [str(i) for i in o.GetInterfaces(dbus_interface=ACC)]:
            linhas = int(o.Get(TABELA, "NRows", dbus_interface=PROPS))
            colunas = int(o.Get(TABELA, "NColumns", dbus_interface=PROPS))
            for r in range(linhas):
                janela["linhas"].append(
                    [nome(objeto(o.GetAccessibleAt(r, c, dbus_interface=TABELA))) for c in range(colunas)])
            return
        for f in filhos(o):
            ler(f, janela)

    raiz = a11y.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
    achadas = []
    for app in filhos(raiz):
        try:
            janelas = filhos(app)
        except dbus.DBusException:
            continue  # an application that went away meanwhile
        for w in janelas:
            if nome(w) == titulo and mostrado(w):
                janela = {"titulo": titulo, "textos": [], "linhas": []}
                for f in filhos(w):
                    ler(f, janela)
                achadas.append(janela)
    print(json.dumps(achadas, ensure_ascii=False), flush=True)


try:
    main()
except dbus.DBusException as e:
    print(json.dumps({"erro": str(e)}, ensure_ascii=False), flush=True)
    sys.exit(1)
