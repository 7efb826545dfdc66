#!/usr/bin/python3
"""A session-bus client of the program, for the tests: runs a list of steps
on one connection (so objects read in one step are still held in the next)
and prints one JSON line per step: {"ok": value} or {"error": name, "message": text}.

A step is ["get", dest, path, iface, prop], ["set", dest, path, iface, prop, value]
or ["call", dest, path, iface, method, arg...]; values are plain JSON or tagged
{"i16": n}, {"i32": n}, {"u32": n}, {"str": s}, {"bool": b}."""
import json
import sys

import dbus


def value(v):
    if isinstance(v, dict):
        (tag, x), = v.items()
        return {"i16": dbus.Int16, "i32": dbus.Int32, "u32": dbus.UInt32, "str": dbus.String,
                "bool": dbus.Boolean}[tag](x)
    return v


def plain(v):
    if isinstance(v, (list, tuple, dbus.Array, dbus.Struct)):
        return [plain(x) for x in v]
    if isinstance(v, dbus.Boolean):
        return bool(v)
    if isinstance(v, (dbus.String, dbus.ObjectPath)):
        return str(v)
    if isinstance(v, (int, dbus.Int16, dbus.Int32, dbus.UInt32, dbus.Int64)):
        return int(v)
    return v


def main():
    bus = dbus.SessionBus()
    for step in json.loads(sys.argv[1]):
        kind, dest, path, iface = step[:4]
        try:
            obj = bus.get_object(dest, path, introspect=False)
            props = dbus.Interface(obj, "org.freedesktop.DBus.Properties")
            if kind == "get":
                out = props.Get(iface, step[4])
            elif kind == "set":
                out = props.Set(iface, step[4], value(step[5]))
            else:
                out = obj.get_dbus_method(step[4], iface)(*[value(a) for a in step[5:]])
            print(json.dumps({"ok": plain(out)}), flush=True)
        except dbus.DBusException as e:
            print(json.dumps({"error": e.get_dbus_name(), "message": e.get_dbus_message()}), flush=True)


main()
