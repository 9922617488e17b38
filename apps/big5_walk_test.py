#!/usr/bin/env python3
"""The inspector's walk on a Traditional Chinese (950) interface.

The client configuration of one data folder sets the interface to code page
950, another keeps the system's 936. The headless walk (an arrival taken,
results and a defect entered, saved, confirmed, queried back) runs whole on
both, and the 950 desktop stores every text as the 936 one does: the
database keeps 936 texts whatever the interface shows.

    python3 apps/big5_walk_test.py VARNELHOST
"""
import os
import sqlite3
import subprocess
import sys
import tempfile

# The documents' tables and their keys.
TABLES = {
    "QMSTA": ("COMPANY", "TA001", "TA002", "TA003", "TAC04", "TA026"),
    "QMSTB": ("COMPANY", "TB001", "TB002", "TB003", "TBC01", "TB014", "TB004"),
    "QMSTC": ("COMPANY", "TC001", "TC002", "TC003", "TCC01", "TC008", "TC004", "TC005"),
}

def walk(varnelhost, folder, interface):
    client = os.path.join(folder, "client")
    os.makedirs(client)
    if interface:
        with open(os.path.join(client, "HalvernC.ini"), "w", newline="") as ini:
            ini.write("[CodePage]\r\nUICodePage=%s\r\n" % interface)
    env = dict(os.environ, KW_PASSWORD="demo-admin", QT_QPA_PLATFORM="offscreen", DISPLAY="")
    run = subprocess.run([varnelhost, "--data", folder, "--open", "--walk"], env=env, capture_output=True,
                         timeout=600)
    return run.returncode, run.stdout.decode("utf-8", "replace") + run.stderr.decode("utf-8", "replace")


def texts(folder):
    """Every stored text outside ASCII, by table, key and column."""
    found = {}
    db = sqlite3.connect(os.path.join(folder, "kwat27.db"))
    for table, keys in TABLES.items():
        cursor = db.execute("SELECT * FROM %s" % table)
        columns = [c[0] for c in cursor.description]
        for row in cursor:
            values = dict(zip(columns, row))
            key = tuple(values[k] for k in keys)
            for column, value in values.items():
                if isinstance(value, str) and not value.isascii():
                    found[(table, key, column)] = value
    db.close()
    return found


def main():
    varnelhost = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        runs = {}
        for name, interface in (("gb", None), ("big5", "950")):
            folder = os.path.join(work, name)
            code, output = walk(varnelhost, folder, interface)
            runs[name] = folder
            if code != 0 or "walk done in" not in output:
                failures.append("the walk on the %s desktop: exit %d\n%s" % (name, code, output[-3000:]))
            if interface and "interface in code page %s\n" % interface not in output:
                failures.append("the %s desktop did not run a %s interface:\n%s" % (name, interface, output[-3000:]))
        if not failures:
            gb, big5 = texts(runs["gb"]), texts(runs["big5"])
            for place in sorted(set(gb) | set(big5), key=repr):
                if gb.get(place) != big5.get(place):
                    failures.append("%s %s %s: stored %r on the 950 desktop, %r on the 936 one"
                                    % (place[0], "/".join(str(k) for k in place[1]), place[2], big5.get(place),
                                       gb.get(place)))
            if "不一致" not in big5.values():
                failures.append("the walk's text result is not stored")
    for failure in failures:
        print("FAIL", failure)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
