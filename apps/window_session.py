"""What the real-window suites share: the checks they report and count,
an X server of a session's own on a display it finds free (-displayfd),
the launcher on it, window images read back from the server
(window_image.py), and
sessions played side by side.

Each suite imports it from its own folder (a script's folder is on Python's
path), so the CTest commands run from a clean checkout.
"""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
WINDOW_IMAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "window_image.py")

failures = []


def check(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else ": " + detail), flush=True)
    if not ok:
        failures.append(name)
    return ok


def run(*args, env=None, check_rc=True):
    r = subprocess.run(args, env=env, capture_output=True, text=True, timeout=60)
    if check_rc and r.returncode != 0:
        raise RuntimeError(f"{' '.join(args)}: exit {r.returncode}: {r.stderr.strip()}")
    return r.stdout


class Image:
    """A window's image as the X server holds it (24-bit TrueColor, four bytes
    a pixel): window_image.py's header line, then its rows."""

    def __init__(self, data):
        line, _, self.pixels = data.partition(b"\n")
        self.width, self.height, self.stride, bpp, lsb = (int(v) for v in line.split())
        if bpp != 32:
            raise RuntimeError(f"window image: {bpp} bits per pixel")
        self.lsb = bool(lsb)

    def at(self, x, y):
        i = y * self.stride + 4 * x
        b = self.pixels[i:i + 4]
        return (b[2], b[1], b[0]) if self.lsb else (b[1], b[2], b[3])

    def share(self, rect, test):
        """The share of the region's pixels that pass test (sampled every other pixel)."""
        x0, y0, x1, y1 = rect
        x0, y0 = max(x0, 0), max(y0, 0)
        x1, y1 = min(x1, self.width), min(y1, self.height)
        seen = hits = 0
        for y in range(y0, y1, 2):
            for x in range(x0, x1, 2):
                seen += 1
                hits += bool(test(self.at(x, y)))
        return hits / seen if seen else 0.0


class Session:
    """A launcher on an X server of its own: on display (a number), or on a
    free one the server picks (None). interface: the code page the client
    configuration sets for the interface ("950", "936"), None to keep it;
    server: the daemon it names (HOST:PORT), None for the in-process one."""
    def __init__(self, launcher, display, wm, socket, interface=None, server=None):
        self.env = dict(os.environ, KW_PASSWORD=os.environ.get("KW_PASSWORD", "demo-admin"))
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.data = tempfile.mkdtemp(prefix="kw-window-")
        self.procs = []
        self.log = None
        try:
            screen = ["-screen", "0", "1400x1000x24", "-nolisten", "tcp"]
            # A display the server found free is its own.
            chosen = display is None
            if chosen:
                display = self.own_display(screen)
            else:
                self.start(["Xvfb", f":{display}"] + screen)
            self.display = display
            self.env["DISPLAY"] = f":{display}"
            self.wait(lambda: subprocess.run(["xdpyinfo"], env=self.env, capture_output=True).returncode == 0, 60,
                      "Xvfb")
            # A server just stopped may still answer on a number given for a
            # while: the session goes on only on its own X server.
            if not chosen:
                self.wait(self.serving, 10, f"display :{display} to be this session's own X server")
            if wm:
                self.manage(wm)
            if interface or server:
                subprocess.run([launcher, "--data", self.data] + (["--interface", interface] if interface else [])
                               + (["--server", server] if server else []), env=self.env,
                               stdout=subprocess.DEVNULL, timeout=120, check=True)
            args = [launcher, "--open", "--data", self.data] + (["--socket"] if socket else [])
            self.log = open(os.path.join(self.data, "launcher.log"), "w")
            self.app = self.start(args, out=self.log)
        except BaseException:
            self.close()
            raise

    def own_display(self, screen):
        """Starts Xvfb on a display it finds free and answers on; that
        display's number. Display 0 may be the machine's own, reached
        through a socket the new server cannot see: a server given 0 stays,
        unused, so that the next one chooses another number. One that does
        not answer goes, and the next try chooses again."""
        for _ in range(4):
            try:
                number = self.free_display(screen)
            except RuntimeError:  # it named none
                number = None
            server = self.procs[-1]
            if number == "0":
                continue
            env = dict(self.env, DISPLAY=f":{number}")
            if number and holds(self.wait, lambda: server.poll() is None and subprocess.run(
                    ["xdpyinfo"], env=env, capture_output=True).returncode == 0, 30, "Xvfb"):
                return number
            server.kill()
            server.wait(10)
        raise RuntimeError("no X server of its own could be started")

    def free_display(self, screen):
        """Starts Xvfb on a display it finds free; that display's number."""
        read, write = os.pipe()
        try:
            p = subprocess.Popen(["Xvfb", "-displayfd", str(write)] + screen, env=self.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT, pass_fds=(write,))
            self.procs.append(p)
            os.close(write)
            write = None
            number = b""
            end = time.time() + 120
            while not number.endswith(b"\n") and time.time() < end and p.poll() is None:
                ready, _, _ = select.select([read], [], [], 1)
                if ready:
                    chunk = os.read(read, 16)
                    if not chunk:
                        break
                    number += chunk
            if not number.strip().isdigit():
                raise RuntimeError("Xvfb named no free display")
            return number.strip().decode()
        finally:
            os.close(read)
            if write is not None:
                os.close(write)

    def serving(self):
        """Whether the display's lock names this session's X server, still running."""
        try:
            with open(f"/tmp/.X{self.display}-lock") as f:
                return self.procs[0].poll() is None and int(f.read().strip()) == self.procs[0].pid
        except (OSError, ValueError):
            return False

    def manage(self, wm):
        """Starts the window manager; once more should it end before it
        manages the display. What it said goes into the failure."""
        said = os.path.join(self.data, f"{wm}.log")
        for _ in range(3):
            with open(said, "a") as out:
                p = self.start([wm], out=out)
            end = time.time() + 60
            while time.time() < end and p.poll() is None:
                if self.managed():
                    return
                time.sleep(0.2)
            if p.poll() is None:
                break
        with open(said, errors="replace") as f:
            raise RuntimeError(f"timed out waiting for {wm} to manage the display: {f.read()[-1000:]}")

    def managed(self):
        """Whether a window manager has said it runs on the display."""
        out = run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", env=self.env, check_rc=False)
        return "window id" in out

    def start(self, args, out=subprocess.DEVNULL):
        p = subprocess.Popen(args, env=self.env, stdout=out, stderr=subprocess.STDOUT)
        self.procs.append(p)
        return p

    def close(self):
        for p in reversed(self.procs):
            stop(p)
        if self.log:
            self.log.close()
        shutil.rmtree(self.data, ignore_errors=True)

    @staticmethod
    def wait(test, seconds, what):
        end = time.time() + seconds
        while time.time() < end:
            v = test()
            if v:
                return v
            time.sleep(0.2)
        raise RuntimeError(f"timed out waiting for {what}")

    def settled(self, w, test, seconds=60):
        """The window's image once test(image) holds, within seconds; else
        the last image, for the check to judge."""
        end = time.time() + seconds
        while True:
            img = self.image(w)
            if test(img) or time.time() > end:
                return img
            time.sleep(0.2)

    def quiet(self, seconds=60):
        """Waits, within seconds, until the launcher (and the daemon it
        started) has used no CPU for half a second: it has done what the
        input asked, so what did not happen by then will not happen."""
        end, ticks, still = time.time() + seconds, self.tree_ticks(), time.time()
        while time.time() < end and time.time() - still < 0.5:
            time.sleep(0.1)
            now = self.tree_ticks()
            if now != ticks:
                ticks, still = now, time.time()

    def x(self, *args):
        return run(*args, env=self.env)

    def windows(self):
        """The viewable top-level client windows: (id, title, x, y, w, h), topmost first."""
        # A loaded machine may keep the X tools waiting: asked again.
        for attempt in range(3):
            try:
                out = run("xwininfo", "-root", "-children", env=self.env)
                break
            except subprocess.TimeoutExpired:
                if attempt == 2:
                    raise RuntimeError("the X server did not answer xwininfo") from None
        found = []
        for line in out.splitlines():
            line = line.strip()
            if not line.startswith("0x"):
                continue
            wid = line.split()[0]
            found += self.clients(wid)
        return found

    def clients(self, wid):
        info = run("xwininfo", "-id", wid, env=self.env, check_rc=False)
        if "IsViewable" not in info:
            return []
        title = run("xdotool", "getwindowname", str(int(wid, 16)), env=self.env, check_rc=False).strip()
        props = run("xprop", "-id", wid, "WM_CLASS", env=self.env, check_rc=False)
        if "WM_CLASS(STRING)" not in props:
            # A window manager's frame: the client is inside it.
            tree = run("xwininfo", "-id", wid, "-children", env=self.env, check_rc=False)
            inner = []
            for line in tree.splitlines():
                line = line.strip()
                if line.startswith("0x"):
                    inner += self.clients(line.split()[0])
            return inner

        def field(name):
            for line in info.splitlines():
                if name in line:
                    return int(line.split(":")[1])
            return 0
        return [(wid, title, field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                 field("Height"))]

    def window(self, title, seconds=20):
        return self.wait(lambda: next((w for w in self.windows() if title in w[1]), None), seconds, repr(title))

    def gone(self, title, seconds=30):
        self.wait(lambda: not any(title in w[1] for w in self.windows()), seconds, f"{title!r} to close")

    def popup(self, near, seconds=30):
        """A new untitled window (a list or a hint) other than those in near."""
        def find():
            for w in self.windows():
                if w[0] not in near and w[1] in ("", "kw") and w[4] > 4 and w[5] > 4:
                    return w
            return None
        return self.wait(find, seconds, "a popup window")

    def image(self, w):
        # A window that went while it was read gives no image: a wait's
        # failure, not the session's.
        try:
            r = subprocess.run([sys.executable, WINDOW_IMAGE, w[0]], env=self.env, capture_output=True, timeout=30)
        except subprocess.TimeoutExpired as e:
            raise RuntimeError(f"no image of {w[1]!r}: {e}") from None
        if r.returncode != 0:
            raise RuntimeError(f"read no image of window {w[0]} (it went)")
        return Image(r.stdout)

    def click(self, w, x, y):
        self.x("xdotool", "mousemove", "--sync", str(w[2] + x), str(w[3] + y))
        self.x("xdotool", "click", "1")

    def key(self, *keys):
        self.x("xdotool", "key", "--delay", "60", *keys)

    def cpu_ticks(self):
        with open(f"/proc/{self.app.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])

    def tree_ticks(self):
        """The CPU time of the launcher and of the processes it started (the
        daemon it talks to over the socket)."""
        total, todo = 0, [self.app.pid]
        while todo:
            pid = todo.pop()
            try:
                with open(f"/proc/{pid}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                total += int(fields[11]) + int(fields[12])
                for task in os.listdir(f"/proc/{pid}/task"):
                    with open(f"/proc/{pid}/task/{task}/children") as f:
                        todo += [int(c) for c in f.read().split()]
            except OSError:  # it ended meanwhile
                pass
        return total


def stop(p, seconds=10):
    """Ends a process the suite started: asked first (SIGTERM), killed when
    it does not end within seconds."""
    if p.poll() is None:
        p.terminate()
        try:
            p.wait(seconds)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()


def suite_launcher(args, usage, tools, without_xvfb):
    """The launcher the suite's command line names, else the exit code: 2
    (bad usage, said by usage), 77 (skipped, why said by without_xvfb)
    where Xvfb is not installed, 1 where another tool is missing."""
    if len(args) != 1:
        print(usage)
        return None, 2
    if not shutil.which("Xvfb"):
        print(f"SKIP: Xvfb is not installed, so {without_xvfb}")
        return None, SKIP
    missing = [t for t in tools if not shutil.which(t)]
    if missing:
        print(f"FAIL: {' '.join(missing)} missing (scripts/deps.sh installs them)")
        return None, 1
    return os.path.abspath(args[0]), None


def label_of(wm, socket):
    """How a session's checks are named: its window manager and its server."""
    return ("openbox" if wm else "no window manager") + (", over the daemon" if socket else ", in-process")


def play_in_session(play, launcher, wm, socket, **options):
    """play(session, label) on a session of its own, closed after. A session
    that does not start, or a step that timed out or a tool that failed, is
    the label's failure, reported with the launcher's last lines."""
    label = label_of(wm, socket)
    try:
        s = Session(launcher, None, wm, socket, **options)
    except RuntimeError as e:  # no X server of its own came up
        check(label, False, str(e))
        return
    try:
        play(s, label)
    except Exception as e:
        check(label, False, str(e))
        s.log.flush()
        with open(s.log.name) as f:
            print(f.read()[-2000:], flush=True)
    finally:
        s.close()


def holds(wait, *args, **kwargs):
    """Whether a wait ends with its condition met: False where it ran out
    (RuntimeError), so that a case reports a failure and the next goes on."""
    try:
        wait(*args, **kwargs)
        return True
    except RuntimeError:
        return False


def play_side_by_side(session, runs):
    """Plays session(*run) for each run at once, each in a thread of its
    own (each waits mostly on its own launcher and X server); then says how
    many checks failed. The exit code: 1 where any failed, else 0."""
    threads = [threading.Thread(target=session, args=run) for run in runs]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    print(f"{'FAILED' if failures else 'passed'}: {len(failures)} failures")
    return 1 if failures else 0
