#!/usr/bin/python3
"""A session-bus client of the program, for the tests: runs a list of steps
on one connection (so objects read in one step are still held in the next)
and prints one JSON line per step: {"ok": value} or {"error": name, "message": text}.

A step is ["get", dest, path, iface, prop], ["set", dest, path, iface, prop, value]
or ["call", dest, path, iface, method, arg...], sent with the signatures the
program declares; "rawset" and "rawcall" send the arguments' own types instead
(a hostile client). Values are plain JSON or tagged {"i16": n}, {"i32": n},
{"u32": n}, {"i64": n}, {"u64": n}, {"f64": x}, {"str": s}, {"bool": b}, or
{"big": n} for a text of n letters."""
import json
import sys

import dbus


def value(v):
    if isinstance(v, dict):
        (tag, x), = v.items()
        if tag == "big":
            return dbus.String("x" * x)
        return {"i16": dbus.Int16, "i32": dbus.Int32, "u32": dbus.UInt32, "i64": dbus.Int64,
                "u64": dbus.UInt64, "f64": dbus.Double, "str": dbus.String, "bool": dbus.Boolean}[tag](x)
    return v


def plain(v):
    if isinstance(v, (list, tuple, dbus.Array, dbus.Struct)):
        return [plain(x) for x in v]
    if isinstance(v, dbus.Boolean):
        return bool(v)
    if isinstance(v, (dbus.String, dbus.ObjectPath)):
        return str(v)
    if isinstance(v, (int, dbus.Int16, dbus.Int32, dbus.UInt32, dbus.Int64, dbus.UInt64)):
        return int(v)
    return v


# The input signatures the program declares for its methods.
SIGNATURES = {"Item": "v", "Next": "u", "Skip": "u"}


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
                out = props.Set(iface, step[4], value(step[5]), signature="ssv", timeout=60)
            elif kind == "rawset":
                out = props.Set(iface, step[4], value(step[5]), timeout=60)
            elif kind == "call":
                out = obj.get_dbus_method(step[4], iface)(*[value(a) for a in step[5:]],
                                                          signature=SIGNATURES.get(step[4], ""))
            else:
                out = obj.get_dbus_method(step[4], iface or None)(*[value(a) for a in step[5:]])
            print(json.dumps({"ok": plain(out)}), flush=True)
        except dbus.DBusException as e:
            print(json.dumps({"error": e.get_dbus_name(), "message": e.get_dbus_message()}), flush=True)


main()
