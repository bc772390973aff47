#!/usr/bin/python3
# A stand-in for the desktop's Settings portal on a private session bus: it
# answers the colour scheme given on the command line and, when a test calls
# its SetColorScheme method, changes it and sends SettingChanged.
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NODE = """
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="SetColorScheme"><arg type="u" direction="in"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  </interface>
</node>
"""
PATH = "/org/freedesktop/portal/desktop"
scheme = int(sys.argv[1]) if len(sys.argv) > 1 else 0


def on_call(connection, sender, path, interface, method, params, invocation):
    global scheme
    if method == "Read":
        space, key = params.unpack()
        if (space, key) != ("org.freedesktop.appearance", "color-scheme"):
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such setting")
            return
        inner = GLib.Variant("v", GLib.Variant("u", scheme))
        invocation.return_value(GLib.Variant("(v)", (inner,)))
    elif method == "SetColorScheme":
        (scheme,) = params.unpack()
        connection.emit_signal(None, PATH, "org.freedesktop.portal.Settings", "SettingChanged",
                               GLib.Variant("(ssv)", ("org.freedesktop.appearance", "color-scheme", GLib.Variant("u", scheme))))
        invocation.return_value(None)


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(NODE).interfaces[0]
    connection.register_object(PATH, info, on_call, None, None)


def on_name(connection, name):
    print("ready", flush=True)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE, on_bus, on_name, None)
GLib.MainLoop().run()
