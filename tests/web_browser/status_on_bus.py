"""A session bus of the test's own, and on it the logger's status as VELDORAN
serves it (org.veldoran.Status on org.veldoran.VELDORAN /VELDORAN, read with
org.freedesktop.DBus.Properties), with values the test sets: the page's live
status is then checked against values the test knows."""
import subprocess
import tempfile
import threading

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

BUS_NAME = "org.veldoran.VELDORAN"
PATH = "/VELDORAN"
STATUS = "org.veldoran.Status"
PROPERTIES = "org.freedesktop.DBus.Properties"

# What the program serves when it records nothing (remote/bus/StatusAdaptor.h's types).
IDLE = {"Recording": dbus.Boolean(False), "CurrentLog": dbus.String(""), "RecordingDrive": dbus.String(""),
        "LogStarted": dbus.Int64(0), "SecondsAvailable": dbus.Int64(0), "FramesLost": dbus.UInt64(0),
        "LogCount": dbus.UInt32(0), "Peak": dbus.Double(-144), "SilentSeconds": dbus.UInt32(0),
        "InputOk": dbus.Boolean(True), "Alarms": dbus.Array([], signature="s")}


class PrivateBus:
    """dbus-daemon with the session configuration on a socket in a temporary
    folder; stopped by its pid."""

    def __init__(self):
        self.folder = tempfile.TemporaryDirectory(prefix="veldoran-bus-")
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                        f"--address=unix:path={self.folder.name}/bus"],
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.daemon.stdout.readline().strip()
        if not self.address:
            raise RuntimeError("dbus-daemon printed no address")

    def stop(self):
        self.daemon.terminate()
        self.daemon.wait(timeout=10)
        self.folder.cleanup()


class _StatusObject(dbus.service.Object):
    def __init__(self, connection, values):
        super().__init__(connection, PATH)
        self.values = values

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface != STATUS or name not in self.values:
            raise dbus.exceptions.DBusException(f"no property {interface}.{name}",
                                                name="org.freedesktop.DBus.Error.UnknownProperty")
        return self.values[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return dict(self.values) if interface == STATUS else {}


class ServedStatus:
    """The status served on `bus` from a thread of its own until stop();
    set() changes the values the next read sees."""

    def __init__(self, bus):
        dbus.mainloop.glib.threads_init()
        self.loop = GLib.MainLoop()
        self.connection = dbus.bus.BusConnection(bus.address, mainloop=dbus.mainloop.glib.DBusGMainLoop())
        self.values = dict(IDLE)
        self.name = None
        self.served = None
        self.thread = threading.Thread(target=self.loop.run, daemon=True)
        self.thread.start()

    def serve(self, **values):
        self.set(**values)
        if self.served is None:
            self.served = _StatusObject(self.connection, self.values)
            self.name = dbus.service.BusName(BUS_NAME, self.connection)

    def set(self, **values):
        for name, value in values.items():
            self.values[name] = type(IDLE[name])(value, signature="s") if name == "Alarms" else type(IDLE[name])(value)

    def withdraw(self):
        """As when VELDORAN ends: its name and object are gone."""
        if self.served is not None:
            self.served.remove_from_connection()
            self.connection.release_name(BUS_NAME)
            self.served = self.name = None

    def stop(self):
        self.withdraw()
        self.loop.quit()
        self.thread.join(timeout=5)
        self.connection.close()
