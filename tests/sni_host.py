#!/usr/bin/python3
# A StatusNotifierWatcher and host for the tests, on the session bus: it
# takes the items that register, reads each one's title, tooltip and menu
# (com.canonical.dbusmenu GetLayout) and prints them as one JSON line. When
# the file named by its first argument appears, it clicks the menu item whose
# label that file holds, through the menu's Event method, and prints "clicked".
import json
import os
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPS = "org.freedesktop.DBus.Properties"

gatilho = sys.argv[1]
itens = []  # (service, path, menu path, {label: id})


def emitir(obj):
    print(json.dumps(obj, ensure_ascii=False), flush=True)


def rotulos(layout):
    _id, props, filhos = layout
    r = []
    for f in filhos:
        fid, fprops, _ = f
        if "label" in fprops:
            r.append((int(fid), str(fprops["label"])))
    return r


class Observador(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.registrados = []

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="remetente")
    def RegisterStatusNotifierItem(self, servico, remetente=None):
        caminho = "/StatusNotifierItem"
        if servico.startswith("/"):
            caminho, servico = servico, remetente
        self.registrados.append(servico + caminho)
        self.StatusNotifierItemRegistered(servico + caminho)
        GLib.idle_add(self.ler_item, str(servico), caminho)

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, servico):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, nome):
        return self.GetAll(interface)[nome]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.registrados, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    # Written out, so that clients that read properties through introspection
    # (Qt does) see them.
    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, in_signature="", out_signature="s")
    def Introspect(self):
        return """<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
  </interface>
</node>"""

    def ler_item(self, servico, caminho):
        try:
            item = self.bus.get_object(servico, caminho)
            props = dbus.Interface(item, PROPS).GetAll(ITEM)
            dica = props.get("ToolTip")
            menu_caminho = str(props.get("Menu"))
            menu = dbus.Interface(self.bus.get_object(servico, menu_caminho), MENU)
            _rev, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"))
            lista = rotulos(layout)
            itens.append((servico, menu_caminho, dict((l, i) for i, l in lista)))
            emitir({
                "servico": servico,
                "titulo": str(props.get("Title", "")),
                "dica": [str(dica[2]), str(dica[3])] if dica else [],
                "rotulos": [l for _, l in lista],
            })
        except dbus.DBusException as e:
            emitir({"erro": str(e)})
        return False


def vigiar_gatilho():
    if os.path.exists(gatilho) and itens:
        with open(gatilho, encoding="utf-8") as f:
            rotulo = f.read().strip()
        os.remove(gatilho)
        servico, menu_caminho, ids = itens[-1]
        menu = dbus.Interface(bus.get_object(servico, menu_caminho), MENU)
        menu.Event(dbus.Int32(ids[rotulo]), "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(int(time.time())))
        emitir({"clicado": rotulo})
    return True


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
observador = Observador(bus)
nome = dbus.service.BusName(WATCHER, bus)
emitir({"pronto": True})
GLib.timeout_add(20, vigiar_gatilho)
GLib.MainLoop().run()
