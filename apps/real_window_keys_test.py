#!/usr/bin/env python3
"""Keys and mouse in the launcher's real window as on the desktop.

Over the embedded demo database, with real keys and clicks sent through the
XTest extension (xdotool), it checks what an inspector meets all day: a
dropped-down list takes Escape (the form does not), a menu closes on a press
beside it and gives the keys back, the query dialog takes Enter and Alt+O
for its OK button, its value box types a date over a date under the date
mask, its chosen sort fields are reordered by dragging, a page tab clicked
takes the next key, the record counters follow a delete and count the rows
a window opens with, and the confirm stamp carries its word. It judges by
the windows' own images (window_image.py), compared by named regions.

    python3 apps/real_window_keys_test.py build/apps/varnelhost

Runs in-process without a window manager and, at the same time, over the
daemon under openbox, each on an X server of its own that chose a free
display (-displayfd). Exits 77 (skipped) only when Xvfb is not installed.
Every wait is for a condition, with a bound.
"""
import os
import shutil
import sys
import time

from real_window_day_test import (BODY_STATUS, HEAD_TABS, HEAD_TAB_Y, ITEM_BUTTON, QUERY_OK, REMARK, STAMP,
                                  STATUS, Day, glyphs, ink, inked, lines, same_text)
from real_window_test import ADVANCED_TAB, MAIN_TITLE, MENU_BAR, QUERY_TITLE, lit_run
from window_session import SKIP, Session, check, holds, play_side_by_side

# The main window (its own image: the menu bar, then the client area).
JUDGE_BUTTON = (190, 270)  # the drop button of the "判定" box on the first head page
SAMPLE_TAB = (97, 168)  # the head's second tab, "取样信息"
BESIDE = (600, 610)  # a place on the status bar, away from any menu
# The query dialog.
CONDITION = (480, 118)  # 条件 of 到货单号 on the general page
FIELD_ARROW, VALUE_BOX, ADD_BUTTON, CLEAR_BUTTON = (316, 70), (480, 70), (574, 72), (574, 98)
VALUE_START = (432, 70)  # inside the value box, left of its first character
OR_BUTTON = (258, 108)  # rgLogic's "OR"
MEMO = (172, 130, 604, 224)  # the advanced page's condition, inside its frame
SORT_FIELDS = (172, 250, 340, 356)  # ListBox1, inside its frame, left of its scroll bar
SORT_CHOSEN = (414, 250, 600, 356)  # ListBox2, inside its frame
FIELD_LINE = 15  # a line of the field box's dropped list
DATE_FIELD = 5  # the field list's "检验日期"


def shape(img, rect):
    """What is drawn in a region on its background (the region's commonest
    colour), as ink gives it: the same for a text lit as a selection and
    not."""
    x0, y0, x1, y1 = rect
    counts = {}
    for y in range(y0, y1):
        for x in range(x0, x1):
            c = img.at(x, y)
            counts[c] = counts.get(c, 0) + 1
    background = max(counts, key=counts.get)
    return tuple(sum(1 << 8 * (x1 - 1 - x) for x in range(x0, x1) if img.at(x, y) != background)
                 for y in range(y0, y1))


def red_share(img, rect):
    return img.share(rect, lambda c: c[0] > 150 and c[1] < 110 and c[2] < 110)


class Keys(Day):
    """The cases, in the order a session plays them (each leaves the form
    browsing, as it found it)."""

    def start(self):
        # A launcher under sanitizers on a busy machine may take long.
        self.main = self.s.window(MAIN_TITLE, 300)
        self.until(lambda img: inked(img, STATUS), "the main window to be drawn", 120)

    def soon(self, test, what, seconds=30):
        return self.s.wait(test, seconds, what)

    def status(self):
        """The state panel's text once two reads a moment apart agree: a
        window read while the program draws it anew may show the panel half
        drawn, neither the state before nor the one after."""
        def steady():
            first = ink(self.shot(), STATUS)
            time.sleep(0.2)
            return first if first == ink(self.shot(), STATUS) else None
        return self.soon(steady, "the state panel drawn")

    def counter(self, img):
        """The glyphs of the main window's counter panel ("1/2")."""
        return glyphs(img, BODY_STATUS)

    def no_new_window(self, known):
        return all(w[0] in known or w[1] in ("", "kw") for w in self.s.windows())

    def new_document(self, seconds=30):
        """The new document's state (its panel's text) once it shows."""
        return self.soon(lambda: (t := self.status()) and not same_text(t, self.browse_status)
                         and sum(bin(r).count("1") for r in t) > 20 and t, "a new document", seconds)

    def adding(self):
        """F5, and the state panel shows the new document's state."""
        self.key("F5")
        return self.new_document()

    def browsing(self, what):
        return self.soon(lambda: same_text(self.status(), self.browse_status), what)

    # -- the cases --------------------------------------------------------------
    def stamp(self):
        # The first document is confirmed: its stamp is a red ring with its
        # word inside, the word drawn in the stamp's colour.
        img = self.until(lambda img: red_share(img, STAMP) > 0.03, "the confirmed stamp")
        x0, y0, x1, y1 = STAMP
        reds = [(x, y) for y in range(y0, y1) for x in range(x0, x1) if red_share(img, (x, y, x + 1, y + 1))]
        left, right = min(x for x, _ in reds), max(x for x, _ in reds)
        top, bottom = min(y for _, y in reds), max(y for _, y in reds)
        inner = (left + 8, top + 10, right - 7, bottom - 9)
        word = sum(1 for x, y in reds if inner[0] <= x < inner[2] and inner[1] <= y < inner[3])
        self.say("the confirm stamp carries its word in red inside its ring", word >= 20,
                 f"{word} red pixels inside the ring at {(left, top, right, bottom)}")

    def defect_counter(self):
        # The main window counts the first document's one counted item,
        # "1/1": the glyph of "1" as the status bars draw it.
        img = self.shot()
        shown = self.counter(img)
        if not self.say("the body counter shows its one item", len(shown) == 3, str(len(shown))):
            return
        self.one = shown[0]
        # The first item has one defect row: its window counts it, "1/1".
        known = self.others()
        self.click(self.main, ITEM_BUTTON)
        defects = self.opened(known)
        box = self.until_in(defects, lambda i: inked(i, self.counter_rect(i)), "the defect window's counter")
        got = glyphs(box, self.counter_rect(box))
        self.say("the defect window opened with a row counts it: 单据笔数 1/1",
                 len(got) == 3 and same_text(got[0][2], self.one[2]) and same_text(got[2][2], self.one[2]),
                 f"{[g[1] for g in got]}")
        self.key("Escape")
        self.closed(defects)

    def counter_rect(self, img):
        # Panel 3 of five, right of panel 2's label, left of the last panel
        # (60 wide at the right).
        return (img.width - 98, img.height - 16, img.width - 62, img.height - 2)

    def until_in(self, w, test, what, seconds=20):
        end = time.time() + seconds
        while True:
            img = self.s.image(w)
            if test(img):
                return img
            if time.time() > end:
                raise RuntimeError(f"timed out waiting for {what}")
            time.sleep(0.3)

    def tab_then_down(self):
        # A head tab clicked takes the next key: Down shows the next page.
        self.click(self.main, (HEAD_TABS["检验信息"], HEAD_TAB_Y))
        self.key("Down")
        x, y = SAMPLE_TAB
        ok = holds(self.until, lambda img: lit_run(img, y, x - 30, x + 30), "the next page's tab lit", 30)
        self.say("Down after a click on a head tab shows the next page", ok)
        self.click(self.main, (HEAD_TABS["检验信息"], HEAD_TAB_Y))

    def query_keys(self):
        self.click(self.main, (HEAD_TABS["信息浏览"], HEAD_TAB_Y))
        img = self.until(lambda img: self.rows_shown(img) == 2, "the browse list")
        self.first_row = ink(img, self.row(0))
        # Alt+O on the general page is 确定(&O).
        self.key("F6")
        dlg = self.s.window(QUERY_TITLE, 60)
        self.click(dlg, CONDITION)
        self.type("20240002")
        self.key("Tab")
        self.key("alt+o")
        gone = self.dialog_gone(dlg)
        self.say("Alt+O answers the query dialog with 确定", gone)
        if gone:
            self.until(lambda img: self.rows_shown(img) == 1, "the general page's query to show one document")
        # Enter on the advanced page, with the focus in the value box, is
        # the default button's.
        self.key("F6")
        dlg = self.s.window(QUERY_TITLE, 60)
        self.click(dlg, ADVANCED_TAB)
        self.pick_field(dlg, 1)
        self.click(dlg, CLEAR_BUTTON)
        self.click(dlg, VALUE_BOX)
        self.key("End", "shift+Home")
        self.type("20240001")
        self.click(dlg, ADD_BUTTON)
        self.until_in(dlg, lambda i: len(lines(i, MEMO)) == 1, "the term added")
        self.click(dlg, VALUE_BOX)
        self.key("Return")
        gone = self.dialog_gone(dlg)
        self.say("Enter in the advanced page's value box answers the query dialog with 确定", gone)
        if gone:
            img = self.until(lambda img: self.rows_shown(img) == 1, "the advanced page's query")
            self.say("the advanced page's term finds its document", same_text(ink(img, self.row(0)), self.first_row))

    def row(self, k):
        top = 199 + 19 * k
        return (52, top, 560, top + 18)

    def dialog_gone(self, dlg, seconds=30):
        if holds(self.closed, dlg, seconds):
            return True
        self.key("Escape")
        self.closed(dlg)
        return False

    def pick_field(self, dlg, line):
        known = self.others()
        self.click(dlg, FIELD_ARROW)
        drop = self.s.popup(known, 30)
        self.click(drop, (20, 1 + FIELD_LINE * line + 7))
        self.s.wait(lambda: all(w[0] != drop[0] for w in self.s.windows()), 30, "the field list to close")

    def date_over_date(self):
        # The advanced page's value box under the date mask: a date typed
        # from the box's start replaces the date it shows.
        self.key("F6")
        dlg = self.s.window(QUERY_TITLE, 60)
        self.click(dlg, ADVANCED_TAB)
        self.pick_field(dlg, DATE_FIELD)
        self.click(dlg, CLEAR_BUTTON)
        self.click(dlg, OR_BUTTON)
        self.click(dlg, VALUE_START)
        self.type("20240106")
        self.click(dlg, ADD_BUTTON)
        self.until_in(dlg, lambda i: len(lines(i, MEMO)) == 1, "the first date's term")
        known = self.others()
        self.click(dlg, VALUE_START)
        self.type("20240111")
        self.click(dlg, ADD_BUTTON)
        ok = holds(self.until_in, dlg, lambda i: len(lines(i, MEMO)) == 2, "the second date's term", 30) \
            and self.no_new_window(known)
        self.say("a date typed over the first in the value box is taken as a date", ok)
        if not ok:
            # The refused date keeps the dialog: its box and the dialog go.
            self.recover()
            return
        self.click(dlg, QUERY_OK)
        self.closed(dlg)
        if ok:
            img = self.until(lambda img: self.rows_shown(img) == 2, "both dates' documents")
            self.say("the two dates' query finds both documents", self.rows_shown(img) == 2)

    def sort_drag(self):
        # Two fields chosen by double-clicks; the first dragged below the
        # last goes to the end.
        self.key("F6")
        dlg = self.s.window(QUERY_TITLE, 60)
        self.click(dlg, ADVANCED_TAB)
        img = self.until_in(dlg, lambda i: len(lines(i, SORT_FIELDS)) >= 3, "the sort page's fields")
        fields = lines(img, SORT_FIELDS)
        for top, bottom in fields[:2]:
            self.s.x("xdotool", "mousemove", "--sync", str(dlg[2] + SORT_FIELDS[0] + 40),
                     str(dlg[3] + (top + bottom) // 2), "click", "--repeat", "2", "--delay", "80", "1")
        img = self.until_in(dlg, lambda i: len(lines(i, SORT_CHOSEN)) == 2, "two chosen sort fields")
        chosen = lines(img, SORT_CHOSEN)
        # The fields' texts, right of their check boxes, lit or not.
        rows = [(SORT_CHOSEN[0] + 20, top - 1, SORT_CHOSEN[2] - 8, bottom + 1) for top, bottom in chosen]
        before = [shape(img, r) for r in rows]
        x = dlg[2] + SORT_CHOSEN[0] + 60
        start = dlg[3] + (chosen[0][0] + chosen[0][1]) // 2
        end = dlg[3] + SORT_CHOSEN[3] - 10
        # Pressed, moved past the drag's threshold, then down to the end.
        self.s.x("xdotool", "mousemove", "--sync", str(x), str(start), "mousedown", "1")
        self.s.x("xdotool", "mousemove", "--sync", str(x), str(start + 10))
        self.s.x("xdotool", "mousemove", "--sync", str(x), str(end))
        self.s.x("xdotool", "mouseup", "1")
        ok = holds(self.until_in, dlg,
                   lambda i: same_text(shape(i, rows[0]), before[1]) and same_text(shape(i, rows[1]), before[0]),
                   "the dragged field at the end", 30)
        self.say("a chosen sort field dragged below the last goes to the end", ok)
        self.key("Escape")
        self.closed(dlg)

    def delete_counter(self):
        # Two documents listed (the advanced page's condition cleared); the
        # second deleted: "1/1".
        self.key("F6")
        dlg = self.s.window(QUERY_TITLE, 60)
        self.click(dlg, ADVANCED_TAB)
        self.click(dlg, CLEAR_BUTTON)
        self.until_in(dlg, lambda i: not lines(i, MEMO), "the condition cleared")
        self.click(dlg, QUERY_OK)
        self.closed(dlg)
        self.click(self.main, (HEAD_TABS["信息浏览"], HEAD_TAB_Y))
        img = self.until(lambda img: self.rows_shown(img) == 2 and len(self.counter(img)) == 3, "both documents")
        self.two = self.counter(img)[2]
        self.click(self.main, (120, 208 + 19))
        self.until(lambda img: len(self.counter(img)) == 3 and same_text(self.counter(img)[0][2], self.two[2]),
                   "the second document current")
        known = self.others()
        self.key("F8")
        self.answer(known, ["Return"], "the delete asks first")
        img = self.until(lambda img: self.rows_shown(img) == 1, "one document listed")
        shown = self.counter(img)
        self.say("after a delete the head counter counts the one document listed: 1/1",
                 len(shown) == 3 and same_text(shown[2][2], self.one[2]), str([g[1] for g in shown]))

    def dropped_list_escape(self):
        # A new document, nothing typed: the judgement box's list dropped,
        # Escape closes the list alone.
        self.new_status = self.adding()
        self.click(self.main, (HEAD_TABS["检验信息"], HEAD_TAB_Y))
        for typed in (False, True):
            what = "with data typed" if typed else "with nothing typed"
            if typed:
                self.click(self.main, REMARK)
                self.type("X1")
            known = self.others()
            self.click(self.main, JUDGE_BUTTON)
            drop = self.s.popup(known, 30)
            self.key("Escape")
            closed = holds(self.s.wait, lambda: all(w[0] != drop[0] for w in self.s.windows()), 30, "the list to close")
            kept = closed and self.no_new_window(known) and same_text(self.status(), self.new_status)
            if kept:
                # Still the new document: its box drops the list again (a
                # browsing form's drops none), and Escape closes it again.
                self.click(self.main, JUDGE_BUTTON)
                try:
                    again = self.s.popup(known, 30)
                    self.key("Escape")
                    self.s.wait(lambda: all(w[0] != again[0] for w in self.s.windows()), 30, "the list to close")
                except RuntimeError:
                    kept = False
            self.say(f"Escape on a dropped list in a new document {what} closes the list and keeps the document",
                     kept)
            if not kept:
                self.recover()
                return
        # Escape now is the form's: it asks before the typed document goes.
        known = self.others()
        self.key("Escape")
        self.answer(known, ["Return"], "giving up the typed document asks first")
        self.browsing("browsing again")

    def menus(self):
        # A menu dropped by a click closes on a click beside it; F5 then adds.
        for beside in (True, False):
            known = self.others()
            self.click(self.main, (15, -MENU_BAR // 2 + MENU_BAR))
            menu = self.s.wait(lambda: next((w for w in self.s.windows() if w[0] not in known), None), 30, "the menu")
            if beside:
                self.click(self.main, BESIDE)
            else:
                self.key("Escape")
            closed = holds(self.closed, menu, 30)
            if not closed:
                self.key("Escape")
                self.closed(menu)
            if not beside:
                # A second Escape leaves the bar; the program goes on.
                self.key("Escape")
                self.soon(lambda: lit_run(self.shot(), MENU_BAR // 2, 0, 300) is None, "the bar to be left")
                alive = self.s.app.poll() is None
            else:
                alive = True
            how = "a click beside it" if beside else "Escape twice"
            self.say(f"a menu dropped by a click closes on {how}", closed and alive)
            self.adding()
            self.say(f"after {how} F5 adds a document", True)
            self.key("Escape")
            self.browsing("browsing again")
        # Dropped from the keyboard and left by Escape, the bar stays
        # selected; F5 leaves it and adds.
        known = self.others()
        self.key("alt+d")
        menu = self.s.wait(lambda: next((w for w in self.s.windows() if w[0] not in known), None), 30, "the menu")
        self.key("Escape")
        self.closed(menu)
        self.soon(lambda: lit_run(self.shot(), MENU_BAR // 2, 0, 300), "the bar still selected")
        self.key("F5")
        ok = holds(self.new_document)
        self.say("with the bar selected after Escape, F5 gives the keys back and adds", ok)
        self.key("Escape")
        if not ok:
            self.key("Escape")
        self.browsing("browsing again")

    def play(self):
        self.start()
        self.browse_status = self.status()
        self.first_row = None
        steps = [("the confirm stamp", self.stamp), ("the defect window's counter", self.defect_counter),
                 ("a tab click, then Down", self.tab_then_down), ("the query dialog's keys", self.query_keys),
                 ("a date over a date", self.date_over_date), ("sort fields dragged", self.sort_drag),
                 ("the counter after a delete", self.delete_counter),
                 ("Escape on a dropped list", self.dropped_list_escape), ("menus", self.menus)]
        for name, step in steps:
            t0 = time.time()
            try:
                step()
            except RuntimeError as e:  # a wait that ran out: this case failed, the next goes on
                self.say(name, False, str(e))
                try:
                    self.recover()
                except RuntimeError as again:
                    self.say(f"{name}: back to the main window", False, str(again))
            print(f"     {self.label}: {name} ({time.time() - t0:.1f} s)", flush=True)

    def recover(self):
        """Back to the main window alone and browsing: each other window
        answered by Escape (a question by Enter), the next once it has gone;
        a new document given up."""
        for _ in range(8):
            # (Not the window manager's own, a pixel wide.)
            others = [w for w in self.s.windows()
                      if w[0] != self.main[0] and w[1] not in ("", "kw") and w[4] > 4 and w[5] > 4]
            if not others:
                if same_text(self.status(), self.browse_status):
                    return
                self.key("Escape")
                holds(self.soon, lambda: same_text(self.status(), self.browse_status)
                      or not self.no_new_window({self.main[0]}), "browsing", 15)
                continue
            self.key("Escape" if others[0][1] == QUERY_TITLE else "Return")
            holds(self.closed, others[0], 15)


def main(args):
    if len(args) != 1:
        print(__doc__)
        return 2
    if not shutil.which("Xvfb"):
        print("SKIP: Xvfb is not installed, so the real window cannot be driven")
        return SKIP
    launcher = os.path.abspath(args[0])
    missing = [t for t in ("xdotool", "xwd", "xwininfo", "xprop", "xdpyinfo", "openbox") if not shutil.which(t)]
    if missing:
        print(f"FAIL: {' '.join(missing)} missing (scripts/deps.sh installs them)")
        return 1

    def session(wm, socket):
        label = ("openbox" if wm else "no window manager") + (", over the daemon" if socket else ", in-process")
        try:
            s = Session(launcher, None, wm, socket)
        except RuntimeError as e:
            check(label, False, str(e))
            return
        try:
            Keys(s, launcher, socket, label).play()
        except Exception as e:  # a tool that failed
            check(label, False, str(e))
            s.log.flush()
            with open(s.log.name) as f:
                print(f.read()[-2000:], flush=True)
        finally:
            s.close()

    return play_side_by_side(session, [(None, False), ("openbox", True)])


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
