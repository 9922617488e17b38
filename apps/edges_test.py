#!/usr/bin/env python3
"""The launcher and the daemon at the edges of their use: each ends with a
message and its documented exit code, and leaves nothing behind that a
later start trips over.

A --socket run killed in the middle, then a normal start; the daemon
killed while a document is being changed in the real window (closing it
asks whether to save: Cancel, Yes, No), then back; a
display that is empty or does not answer; a shared folder given with --data; a password
file others may read, no password at all, Ctrl+C at the prompt; a UTF-8
terminal; databases too new and too old, for the launcher and the daemon.

    python3 apps/edges_test.py BRENNIXD VARNELHOST

Every run has a time limit.
"""
import os
import pty
import re
import select
import shutil
import signal
import sqlite3
import stat
import subprocess
import sys
import tempfile
import termios
import time

from real_window_day_test import (HEAD_TABS, HEAD_TAB_Y, REMARK, REMARK_BOX, glyphs, ink, lines, same_text, shows,
                                  text_glyphs)
from real_window_keys_test import Keys
from window_session import Session, check, failures, holds, stop

HERE = os.path.dirname(os.path.abspath(__file__))
OLD_DATABASE = os.path.join(HERE, "..", "outside", "appserver", "storage", "testdata", "schema-v3.sqlite.sql")
# A launcher that loads the module under sanitizers on a busy machine.
SLOW = 600

def environment(**changes):
    """The tests' environment without a display or a password, changed."""
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KW_PASSWORD", "KW_DATA_FOLDER", "KW_RUN_SERVER"):
        env.pop(name, None)
    env["QT_QPA_PLATFORM"] = "offscreen"
    for name, value in changes.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


def run(args, env, timeout=SLOW, stdin=subprocess.DEVNULL):
    """(exit code, standard output, standard error) as bytes; exit code None when it timed out."""
    try:
        r = subprocess.run(args, env=env, stdin=stdin, capture_output=True, timeout=timeout)
        return r.returncode, r.stdout, r.stderr
    except subprocess.TimeoutExpired as e:
        return None, e.stdout or b"", e.stderr or b""


def text(*streams):
    return "".join(s.decode("utf-8", "replace") for s in streams)


def free_display():
    """A display number no X server answers on (none has its socket or lock)."""
    for n in range(7300, 7400):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return n
    return None


def killed_socket_run(varnelhost, work):
    """A --socket run killed once its daemon listens; the next start is a normal one."""
    data = os.path.join(work, "socket")
    env = environment(KW_PASSWORD="demo-admin")
    # The site's configuration: the in-process server.
    run([varnelhost, "--data", data, "--server", "127.0.0.1"], env)
    ini = os.path.join(data, "client", "HalvernC.ini")
    with open(ini, "rb") as f:
        before = f.read()
    p = subprocess.Popen([varnelhost, "--data", data, "--open", "--socket", "--png", os.path.join(data, "a.png")],
                         env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    seen, end = b"", time.time() + SLOW
    while b"daemon on localhost:" not in seen and time.time() < end:
        ready, _, _ = select.select([p.stdout], [], [], 1.0)
        if ready:
            chunk = os.read(p.stdout.fileno(), 4096)
            if not chunk:
                break
            seen += chunk
    # Once its daemon is there the run has told the module where it is.
    time.sleep(1.0)
    p.kill()
    p.wait(60)
    p.stdout.close()
    check("a --socket run gets as far as its daemon", b"daemon on localhost:" in seen, text(seen))
    with open(ini, "rb") as f:
        after = f.read()
    check("a killed --socket run leaves the client configuration as it was", after == before,
          f"{before!r} became {after!r}")
    code, out, err = run([varnelhost, "--data", data, "--open", "--png", os.path.join(data, "b.png")], env)
    check("the start after a killed --socket run opens the form", code == 0 and b"notify $130" in out,
          f"exit {code}\n{text(out, err)[-2000:]}")
    check("no line of the run reads like an exit code", b"result code" not in out, text(out)[-500:])


def daemon(brennixd, database, port, log):
    """A daemon over the database on the port (0: any free one) once it
    listens, and its port."""
    with open(log, "ab") as f:
        before = open(log, errors="replace").read().count("listening on")
        p = subprocess.Popen([brennixd, "--database", database, "--port", str(port)], env=environment(),
                             stdout=subprocess.DEVNULL, stderr=f, stdin=subprocess.DEVNULL)
    end = time.time() + 120
    while time.time() < end and p.poll() is None:
        said = re.findall(r"listening on \S+:(\d+)", open(log, errors="replace").read())
        if len(said) > before:
            return p, int(said[-1])
        time.sleep(0.2)
    p.kill()
    p.wait()
    raise RuntimeError("the daemon did not listen: " + open(log, errors="replace").read()[-1000:])


def lost_server(brennixd, varnelhost, work):
    """The daemon killed while the user has typed a change into a document
    in the real window. Closing the window asks whether to save: Cancel goes
    on editing; Yes saves, which (as saving does) says the server is lost and
    keeps what was typed. With the daemon back the save stores it. Killed
    again with a new change, closing and No gives the change up, the window
    closes and the program ends well (exit code 0), never with an abort."""
    if not shutil.which("Xvfb") or not shutil.which("openbox"):
        print("skip the lost server in a real window: Xvfb or openbox is not installed", flush=True)
        return
    database, log = os.path.join(work, "lost", "kwat27.db"), os.path.join(work, "lost-daemon.log")
    os.mkdir(os.path.dirname(database), 0o700)
    first, port = daemon(brennixd, database, 0, log)
    daemons = [first]
    # Under a window manager, whose close the user asks for by Alt+F4.
    s = Session(varnelhost, None, "openbox", False, server=f"localhost:{port}")
    try:
        user = Keys(s, varnelhost, False, "the lost server")
        user.start()
        user.browse_status = user.status()
        # The open document (the second), changed in its 备注.
        user.click(user.main, (HEAD_TABS["信息浏览"], HEAD_TAB_Y))
        user.until(lambda img: user.rows_shown(img) == 2, "the browse list")
        user.click(user.main, (120, 208 + 19))
        time.sleep(0.5)

        def change(text):
            """F7, and text typed at the end of 备注: the state panel's text
            while changing, and the glyphs 备注 shows."""
            user.key("F7")
            editing = user.soon(lambda: (t := user.status()) and not same_text(t, user.browse_status) and t,
                                "editing")
            user.click(user.main, (HEAD_TABS["检验信息"], HEAD_TAB_Y))
            time.sleep(0.5)
            user.click(user.main, REMARK)
            user.key("End")
            shown = text_glyphs(user.shot(), REMARK_BOX)
            user.type(text)
            # A busy program may draw the edit between two typed keys: the
            # text is taken once every key shows, alike in two images.
            return editing, user.steady(lambda img: text_glyphs(img, REMARK_BOX),
                                        lambda g: len(g) == len(shown) + len(text), "the typed text")
        editing, typed = change("X9")
        stored = stored_remark(database)
        first.kill()
        first.wait(60)

        def kept(what):
            # The window draws itself again after the box, at a busy
            # machine's pace: what it shows is waited for, bounded.
            seen = {}

            def shown():
                seen.update(running=s.app.poll() is None, changing=same_text(user.status(), editing),
                            typed=text_glyphs(user.shot(), REMARK_BOX) == typed)
                return all(seen.values())
            check(f"the lost server: after {what} the program goes on, the document still being changed, "
                  "what was typed still shown",
                  holds(s.wait, shown, 30, f"the document after {what}"), f"exit {s.app.poll()}, {seen}")
        said = {}

        def box(what, question):
            """Judges a box by what it says: the save question, whose buttons
            是 and 否 are words of its question, or not; keeps its text."""
            def judge(w, img):
                area = (40, 4, img.width - 4, img.height - 40)
                bands = lines(img, area)
                words = [g for g in glyphs(img, (area[0], bands[-1][0], area[2], bands[-1][1]))
                         if g[1] > 4] if bands else []
                buttons = (0, img.height - 40, img.width, img.height)
                asks = sum(1 for g in words if shows(img, buttons, g)) >= 2
                check(f"the lost server: {what} " + ("asks whether to save" if question else "is no question"),
                      asks == question, f"{len(bands)} lines")
                said[what] = ink(img, area)
            return judge

        def asked(what, keys):
            """The save question that closing the window asks, answered by keys."""
            known = user.others()
            user.key("alt+F4")
            return known | {user.answer(known, keys, f"{what} asks", box(what, True))[0]}

        # Cancel: editing goes on.
        asked("closing the window", ["Escape"])
        kept("closing the window and Cancel")
        # Saving says the server is lost.
        known = user.others()
        user.key("F12")
        user.answer(known, ["Return"], "saving says the server is lost", box("saving", False))
        kept("saving")
        # Yes: the save, which says what saving said.
        known = asked("closing the window again", ["y"])
        user.answer(known, ["Return"], "Yes saves, which says the server is lost", box("Yes", False))
        check("the lost server: Yes says what saving says", same_text(said["Yes"], said["saving"]))
        kept("closing the window and Yes")
        check("the lost server: nothing is stored meanwhile", stored_remark(database) == stored)

        # The daemon back on its port: the next save stores what was typed.
        back, _ = daemon(brennixd, database, port, log)
        daemons.append(back)
        user.key("F12")
        saved = holds(s.wait, lambda: stored_remark(database) == stored + "X9", 60, "the change to be stored")
        check("the lost server: with the daemon back the save stores what was typed", saved,
              f"{stored_remark(database)!r}")
        user.browsing("browsing after the save")

        # Lost again with a new change: No gives it up, and the window closes.
        change("Z")
        back.kill()
        back.wait(60)
        asked("closing the window with the server lost again", ["n"])
        try:
            code = s.app.wait(120)
        except subprocess.TimeoutExpired:
            code = None
        output = open(s.log.name, errors="replace").read()
        # The form closed as the user asked: the run is done.
        check("the lost server: No closes the window, and the program ends well (exit code 0)",
              code == 0 and "terminate called" not in output, f"exit {code}\n{output[-2000:]}")
    finally:
        s.close()
        for p in daemons:
            stop(p, 60)


def stored_remark(database):
    c = sqlite3.connect(f"file:{database}?mode=ro", uri=True, timeout=10)
    try:
        return c.execute("SELECT TA015 FROM QMSTA WHERE TA001 = '3401' AND TA002 = '20240002'").fetchone()[0]
    finally:
        c.close()


def displays(varnelhost, work):
    """DISPLAY empty: no display, a picture. DISPLAY naming no server: a message and exit 3."""
    data = os.path.join(work, "display")
    code, out, err = run([varnelhost, "--data", data, "--open"],
                         environment(KW_PASSWORD="demo-admin", QT_QPA_PLATFORM=None, DISPLAY=""))
    check("an empty DISPLAY is no display: the launcher saves the form's picture",
          code == 0 and os.path.exists(os.path.join(data, "kwat27-form.png")), f"exit {code}\n{text(out, err)[-2000:]}")
    n = free_display()
    if not check("a display number no server answers on", n is not None):
        return
    code, out, err = run([varnelhost, "--data", data, "--open"],
                         environment(KW_PASSWORD="demo-admin", QT_QPA_PLATFORM=None, DISPLAY=f":{n}"))
    check("a display that does not answer: a message naming it and exit 3",
          code == 3 and f"Cannot open the display :{n}" in text(err), f"exit {code}\n{text(out, err)[-2000:]}")
    # A picture needs no display: --png draws it all the same.
    png = os.path.join(data, "c.png")
    code, out, err = run([varnelhost, "--data", data, "--open", "--png", png],
                         environment(KW_PASSWORD="demo-admin", QT_QPA_PLATFORM=None, DISPLAY=f":{n}"))
    check("with a display that does not answer, --png still saves the picture", code == 0 and os.path.exists(png),
          f"exit {code}\n{text(out, err)[-2000:]}")


def shared_folder(varnelhost, work):
    folder = os.path.join(work, "shared")
    os.mkdir(folder)
    os.chmod(folder, 0o1777)
    code, out, err = run([varnelhost, "--data", folder], environment())
    mode = stat.S_IMODE(os.stat(folder).st_mode)
    check("a shared folder given with --data keeps its rights and sticky bit", code == 0 and mode == 0o1777,
          f"exit {code}, mode {mode:o}\n{text(out, err)}")
    check("the database in it is its owner's alone",
          stat.S_IMODE(os.stat(os.path.join(folder, "kwat27.db")).st_mode) == 0o600)


def passwords(varnelhost, work):
    """The configured server does not answer, so a password that is taken ends in a refused connection."""
    data = os.path.join(work, "password")
    secret = os.path.join(work, "secret")
    with open(secret, "w") as f:
        f.write("demo-admin\n")
    base = [varnelhost, "--data", data, "--server", "localhost:1", "--open", "--password-file", secret]
    for mode, refused in ((0o644, True), (0o600, False)):
        os.chmod(secret, mode)
        code, out, err = run(base, environment())
        said = "has group or world access (mode %04o)" % mode in text(err)
        check(f"a password file of mode {mode:04o} is " + ("refused" if refused else "taken"),
              code == 3 and said == refused and ("Cannot connect" in text(err)) != refused,
              f"exit {code}\n{text(out, err)[-1500:]}")
    code, out, err = run([varnelhost, "--data", data, "--open"], environment())
    check("without a password and without a terminal it says none was given",
          code == 3 and "No password given" in text(err), f"exit {code}\n{text(out, err)[-1500:]}")


def prompt_interrupted(varnelhost, work):
    """Ctrl+C at the password prompt ends the launcher with the terminal's echo back on."""
    data = os.path.join(work, "prompt")
    pid, master = pty.fork()
    if pid == 0:
        try:
            os.execve(varnelhost, [varnelhost, "--data", data, "--server", "localhost:1", "--open"], environment())
        finally:
            os._exit(127)
    seen, end = b"", time.time() + SLOW
    try:
        while b"Password for admin: " not in seen and time.time() < end:
            ready, _, _ = select.select([master], [], [], 1.0)
            if ready:
                try:
                    seen += os.read(master, 4096)
                except OSError:
                    break
        # The prompt is written before the echo goes off: wait until it is.
        while time.time() < end and termios.tcgetattr(master)[3] & termios.ECHO:
            time.sleep(0.05)
        os.write(master, b"\x03")
        status = None
        while time.time() < end and status is None:
            done, status = os.waitpid(pid, os.WNOHANG)
            status = status if done else None
            if status is None and select.select([master], [], [], 0.2)[0]:
                try:
                    os.read(master, 4096)
                except OSError:
                    pass
        if status is None:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        echo = bool(termios.tcgetattr(master)[3] & termios.ECHO)
        check("Ctrl+C at the password prompt ends the launcher",
              status is not None and os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGINT,
              f"status {status}\n{text(seen)}")
        check("Ctrl+C at the password prompt puts the terminal's echo back", echo)
    finally:
        os.close(master)


def utf8_terminal(varnelhost, work):
    """A message with Chinese in it reaches a UTF-8 terminal in UTF-8."""
    blocked = os.path.join(work, "数据")
    with open(blocked, "w") as f:
        f.write("not a folder")
    code, out, err = run([varnelhost, "--data", blocked], environment(LANG="C.UTF-8", LC_ALL="C.UTF-8"), 120)
    check("a C.UTF-8 terminal gets the message in UTF-8",
          code == 1 and f"Cannot use the data folder {blocked}: it is not a folder".encode() in err,
          f"exit {code}: {err!r}")


def databases(brennixd, varnelhost, work):
    # Too new: refused alike with and without --open.
    data = os.path.join(work, "new")
    run([varnelhost, "--data", data], environment())
    db = sqlite3.connect(os.path.join(data, "kwat27.db"))
    db.execute("UPDATE SVRVERSION SET VERSION = 99")
    db.commit()
    db.close()
    codes = []
    for extra in ([], ["--open"]):
        code, out, err = run([varnelhost, "--data", data] + extra, environment(KW_PASSWORD="demo-admin"))
        codes.append(code)
        check("a database too new is refused with its version" + (" by --open" if extra else ""),
              "has schema version 99" in text(err), f"exit {code}\n{text(out, err)[-1500:]}")
    check("a database too new ends with the same exit code with and without --open", codes == [1, 1], str(codes))

    # Too old: upgraded, and the launcher and the daemon say from which version to which.
    with open(OLD_DATABASE) as f:
        dump = f.read()
    for name in ("launcher", "daemon"):
        folder = os.path.join(work, "old-" + name)
        os.mkdir(folder, 0o700)
        db = sqlite3.connect(os.path.join(folder, "kwat27.db"))
        db.executescript(dump)
        db.close()
    data = os.path.join(work, "old-launcher")
    code, out, err = run([varnelhost, "--data", data], environment())
    file = os.path.join(data, "kwat27.db")
    check("the launcher says it upgraded the database",
          code == 0 and f"upgraded {file} from schema version 3 to 4" in text(out), f"exit {code}\n{text(out, err)}")
    file = os.path.join(work, "old-daemon", "kwat27.db")
    log = os.path.join(work, "daemon.log")
    with open(log, "wb") as f:
        p = subprocess.Popen([brennixd, "--database", file, "--port", "0"], env=environment(), stdout=subprocess.DEVNULL,
                             stderr=f, stdin=subprocess.DEVNULL)
    end = time.time() + 120
    while time.time() < end and "listening on" not in open(log, errors="replace").read() and p.poll() is None:
        time.sleep(0.2)
    p.send_signal(signal.SIGTERM)
    try:
        code = p.wait(60)
    except subprocess.TimeoutExpired:
        p.kill()
        code = p.wait()
    said = open(log, errors="replace").read()
    check("the daemon logs that it upgraded the database and stops on SIGTERM",
          code == 0 and f"upgraded {file} from schema version 3 to 4" in said, f"exit {code}\n{said}")


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    brennixd, varnelhost = (os.path.abspath(a) for a in sys.argv[1:])
    with tempfile.TemporaryDirectory(prefix="kw-edges-") as work:
        os.chmod(work, 0o755)
        cases = [(shared_folder, varnelhost), (utf8_terminal, varnelhost), (passwords, varnelhost),
                 (prompt_interrupted, varnelhost), (databases, brennixd, varnelhost), (displays, varnelhost),
                 (killed_socket_run, varnelhost), (lost_server, brennixd, varnelhost)]
        for case, *programs in cases:
            try:
                case(*programs, work)
            except Exception as e:  # a tool that failed or a wait that ran out
                check(case.__name__, False, repr(e))
    print(f"{'FAILED' if failures else 'passed'}: {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
