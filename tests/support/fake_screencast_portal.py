#!/usr/bin/python3
"""A stand-in for the desktop portal's ScreenCast interface on a private session bus, for tests.

  fake_screencast_portal.py grant|refuse|screenshot-only STATE_FILE

"grant" answers every request and shares one monitor: the PipeWire node named in STATE_FILE.node (else 42), through
a connection to the PipeWire daemon of XDG_RUNTIME_DIR (else a socket that leads nowhere);
"refuse" answers Start as a person who closed the dialog does. A Start whose SelectSources carried a restore token
this portal issued before (kept in STATE_FILE across runs) shows no dialog; any other Start counts one. Each Start
appends one line to STATE_FILE.log: "dialog" or "restored", then the persist_mode asked for. "screenshot-only"
offers no ScreenCast but the Screenshot interface, answering each request with the PNG file STATE_FILE.png (a
fresh copy each time, as the portal writes one per request). Prints "ready" once the name is owned.
"""
import json
import os
import shutil
import socket
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.portal.ScreenCast">
    <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="SelectSources">
      <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="Start">
      <arg type="o" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/>
    </method>
    <method name="OpenPipeWireRemote">
      <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="h" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
    <property name="AvailableSourceTypes" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.Screenshot">
    <method name="Screenshot">
      <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""

mode, state_file = sys.argv[1], sys.argv[2]
state = json.load(open(state_file)) if os.path.exists(state_file) else {"issued": []}
sessions = {}
remotes = []


def request_path(sender, token):
    return "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"), token)


def respond(connection, sender, path, code, results):
    def emit():
        connection.emit_signal(sender, path, "org.freedesktop.portal.Request", "Response",
                               GLib.Variant("(ua{sv})", (code, results)))
        return False
    GLib.idle_add(emit)


def on_call(connection, sender, path, interface, method, parameters, invocation):
    args = parameters.unpack()
    if method == "OpenPipeWireRemote":
        daemon = os.path.join(os.environ.get("XDG_RUNTIME_DIR", "/nonexistent"), "pipewire-0")
        if os.path.exists(daemon):
            theirs = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            theirs.connect(daemon)
        else:
            ours, theirs = socket.socketpair()
            remotes.append(ours)
        fds = Gio.UnixFDList.new_from_array([theirs.detach()])
        invocation.return_value_with_unix_fd_list(GLib.Variant("(h)", (0,)), fds)
        return
    options = args[-1]
    handle = request_path(sender, options["handle_token"])
    invocation.return_value(GLib.Variant("(o)", (handle,)))
    if method == "CreateSession":
        session = "/org/freedesktop/portal/desktop/session/%s/%s" % (
            sender[1:].replace(".", "_"), options["session_handle_token"])
        sessions[session] = {}
        respond(connection, sender, handle, 0, {"session_handle": GLib.Variant("s", session)})
    elif method == "SelectSources":
        sessions[args[0]] = options
        respond(connection, sender, handle, 0, {})
    elif method == "Screenshot":
        taken = "%s.%d.png" % (state_file, len(state["issued"]) + 1)
        state["issued"].append(taken)
        shutil.copyfile(state_file + ".png", taken)
        respond(connection, sender, handle, 0, {"uri": GLib.Variant("s", "file://" + taken)})
    elif method == "Start":
        selected = sessions.get(args[0], {})
        restored = selected.get("restore_token") in state["issued"]
        with open(state_file + ".log", "a") as log:
            log.write("%s persist_mode=%s\n" % ("restored" if restored else "dialog", selected.get("persist_mode")))
        if mode == "refuse" and not restored:
            respond(connection, sender, handle, 1, {})
            return
        token = "grant-%d" % (len(state["issued"]) + 1)
        state["issued"].append(token)
        json.dump(state, open(state_file, "w"))
        node = int(open(state_file + ".node").read()) if os.path.exists(state_file + ".node") else 42
        streams = [(node, {"size": GLib.Variant("(ii)", (640, 480))})]
        respond(connection, sender, handle, 0, {"streams": GLib.Variant("a(ua{sv})", streams),
                                               "restore_token": GLib.Variant("s", token)})


def on_property(connection, sender, path, interface, name):
    return GLib.Variant("u", 4 if name == "version" else 1)


def on_bus(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    offered = node.interfaces[1] if mode == "screenshot-only" else node.interfaces[0]
    connection.register_object("/org/freedesktop/portal/desktop", offered, on_call, on_property, None)


def on_name(connection, name):
    print("ready", flush=True)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE, on_bus, on_name,
                 lambda *a: sys.exit("the portal name is taken"))
GLib.MainLoop().run()
