#!/usr/bin/python3
"""The widget-free folders stay widget-free.

No file under a folder that must build without Qt Widgets includes a header
of the QtWidgets module or a header of the windows' folders. The Qt Widgets
headers are read from the installed module, so a class Qt adds is caught too.

    check-layers.py SOURCE_DIR [QTWIDGETS_INCLUDE_DIR]

Prints each offending include as FILE:LINE: and exits 1 when there is one.
"""

import os
import re
import sys

# Folders whose code links Qt Core and Gui at most.
WIDGET_FREE = [
    "libs",
    "platform/core",
    "platform/vexm5",
    "platform/picture",
    "model",
    "processing/engine",
    "analysis/core",
]
# Folders of windows: their headers may pull in widgets.
WINDOWS = ["shell", "processing/dialogs", "analysis/windows"]

SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def headers_below(root, folders):
    names = set()
    for folder in folders:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            names.update(f for f in files if f.endswith((".h", ".hpp")))
    return names


def qt_widgets_headers(include_dir):
    if not os.path.isdir(include_dir):
        sys.exit(f"check-layers: no Qt Widgets headers in {include_dir}")
    names = set(os.listdir(include_dir))
    # <QtWidgets>, <QtWidgets/QWidget>, <qwidget.h> all name the module.
    return names | {"QtWidgets"}


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    qt_dir = sys.argv[2] if len(sys.argv) > 2 else "/usr/include/x86_64-linux-gnu/qt6/QtWidgets"
    widgets = qt_widgets_headers(qt_dir)
    windows = headers_below(root, WINDOWS)
    # A header that lives in a widget-free folder too is that folder's own.
    windows -= headers_below(root, WIDGET_FREE)

    # A folder that moved must move here too, or the check would pass on nothing.
    missing = [f for f in WIDGET_FREE + WINDOWS if not os.path.isdir(os.path.join(root, f))]
    if missing:
        sys.exit(f"check-layers: no folder {', '.join(missing)} under {root}")

    faults = []
    for folder in WIDGET_FREE:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith(SOURCE_ENDINGS):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(2)
                        base = target.rsplit("/", 1)[-1]
                        module = target.split("/", 1)[0]
                        if module == "QtWidgets" or base in widgets:
                            why = "a Qt Widgets header"
                        elif base in windows:
                            why = "a header of the windows"
                        else:
                            continue
                        rel = os.path.relpath(path, root)
                        faults.append(f"{rel}:{number}: includes {target}, {why}")
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-layers: {len(faults)} include(s) reach above a widget-free folder")
        return 1
    print("check-layers: the widget-free folders include no widget or window header")
    return 0


if __name__ == "__main__":
    sys.exit(main())
