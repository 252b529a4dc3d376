#!/usr/bin/env python3
"""A screen reader's side of the AT-SPI bus, for the end-to-end tests
(game_test.cpp's ScreenReader rows), driven one command a line on standard
input, each answered with one line on standard output:

  on          switches the desktop's screen-reader setting on, as a desktop
              does: org.a11y.Status.ScreenReaderEnabled on the session's
              accessibility launcher (org.a11y.Bus), or IsEnabled where the
              launcher has no other; answers "ok" once it reads back on
  apps        how many applications named "view" the registry holds now
  text        waits for an application "view" with a window holding a
              terminal, and answers its text (JSON), or null at the timeout
  focused     waits for that terminal to have the focus, and answers
              whether it came (JSON)
  heard       waits for the next text insertion into it since the last
              `text` or `heard` (object:text-changed:insert), and answers the
              text inserted (JSON), or null at the timeout

The session bus is the environment's (DBUS_SESSION_BUS_ADDRESS). The
timeout, in seconds, is the first argument.
"""
import json
import os
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

timeout = float(sys.argv[1]) if len(sys.argv) > 1 else 10.0
heard = []


def switch_on():
    """The launcher's screen-reader setting on, or, where it has none
    (at-spi2-core 2.62 keeps IsEnabled alone), its accessibility setting."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def call(method, arguments, reply):
        answer = bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", method,
                               arguments, reply, Gio.DBusCallFlags.NONE, -1, None).unpack()
        return answer[0] if answer else None

    status = call("GetAll", GLib.Variant("(s)", ("org.a11y.Status",)), GLib.VariantType("(a{sv})"))
    setting = "ScreenReaderEnabled" if "ScreenReaderEnabled" in status else "IsEnabled"
    call("Set", GLib.Variant("(ssv)", ("org.a11y.Status", setting, GLib.Variant("b", True))), None)
    # A launcher without the desktop's settings (their schemas) keeps none.
    return call("Get", GLib.Variant("(ss)", ("org.a11y.Status", setting)), GLib.VariantType("(v)"))


def applications():
    desktop = Atspi.get_desktop(0)
    found = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_name() == "view":
                found.append(app)
        except GLib.Error:
            pass  # an application that has gone
    return found


def terminal():
    for app in applications():
        try:
            for i in range(app.get_child_count()):
                window = app.get_child_at_index(i)
                for j in range(window.get_child_count()):
                    child = window.get_child_at_index(j)
                    if child.get_role() == Atspi.Role.TERMINAL:
                        return child
        except GLib.Error:
            pass
    return None


def pump_until(found):
    """Runs the main context until found() gives something, or the timeout."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + timeout
    while True:
        while context.pending():
            context.iteration(False)
        value = found()
        if value is not None or time.monotonic() > deadline:
            return value
        # Events, and the registry's answers, come through the context.
        context.iteration(False) or time.sleep(0.02)


def on_insert(event):
    if event.source.get_name() == "view's screen":
        heard.append(event.any_data)


def text_of(screen):
    return Atspi.Text.get_text(screen, 0, -1)


def launcher_address():
    """Starts the session's accessibility launcher, if it is not running,
    without switching anything on, and gives its bus's address: taken from
    there, and not from an X server's root window, where a launcher of an
    earlier session may have left its own."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                          GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, -1, None)
    return reply.unpack()[0]


def main():
    os.environ["AT_SPI_BUS_ADDRESS"] = launcher_address()
    listener = Atspi.EventListener.new(on_insert)
    listener.register("object:text-changed:insert")
    for line in sys.stdin:
        command = line.strip()
        if command == "on":
            answer = "ok" if switch_on() else "the launcher keeps the setting off"
        elif command == "apps":
            answer = str(len(applications()))
        elif command == "text":
            screen = pump_until(terminal)
            answer = json.dumps(text_of(screen) if screen is not None else None, ensure_ascii=False)
            heard.clear()
        elif command == "focused":
            answer = json.dumps(pump_until(lambda: True if (screen := terminal()) is not None and
                                           screen.get_state_set().contains(Atspi.StateType.FOCUSED) else None)
                                is not None)
        elif command == "heard":
            answer = json.dumps(pump_until(lambda: heard.pop(0) if heard else None), ensure_ascii=False)
        else:
            answer = "unknown command: " + command
        print(answer, flush=True)


main()
