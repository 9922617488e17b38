#!/usr/bin/env python3
"""An inspector's day in the launcher's real window, driven through the X server.

Over the embedded demo database, only with real keys and clicks sent through
the XTest extension (xdotool): browse, query by the general and the advanced
page, add a document from an arrival chosen in the look-up window, enter
results and a defect reason, a refused save answered by keyboard, save, edit
and save again, confirm, export, delete, close the program and open it again.
It judges by what the display server holds (each window's own image read
with window_image.py, compared by named regions: a list's rows, a cell, a status panel,
a dialog appearing and going) and by what the user gets: the rows stored in
the database file and the exported file read back.

    python3 apps/real_window_day_test.py build/apps/varnelhost

Plays the day in-process without a window manager and, at the same time, over
the daemon under openbox, and on a Traditional Chinese (950) interface, where
the inspector types Traditional text into the head's remark and a defect
reason's (stored as their 936 texts, shown back as typed) and every window's
title, box and button, the preview and the printed PDF speak Traditional.
Each session runs on a display its X server finds free. Exits 77 (skipped)
only when Xvfb is not installed.
"""
import glob
import os
import sqlite3
import subprocess
import sys
import time

from real_window_test import TRACK, black, dark, scroll_bar
from window_session import Session, check, label_of, play_side_by_side, suite_launcher

HERE = os.path.dirname(os.path.abspath(__file__))
XLS_DUMP = os.path.join(HERE, "..", "platform", "sheet", "xls_dump.py")

# Places on the main window (its own image: the 19-pixel menu bar, then the
# form's client area of 820 x 600).
TOOL_Y = 31
TOOLS = {"add": 15, "query": 48, "edit": 80, "delete": 112, "confirm": 460}
HEAD_TABS = {"检验信息": 32, "信息浏览": 228}
HEAD_TAB_Y = 167
BROWSE_ROW = 19  # the browse list's rows, the first centred at y 208
BROWSE_ROWS = 15  # those looked at: above where a scroll bar may lie
BROWSE_KEY_TITLES = (30, 181, 320, 196)  # 到货单别 to 到货检验批次, the key's columns
KEY_TITLE = (0, 200, 200)
SHADOW = (128, 128, 128)  # the system's button-shadow colour: sunken frames, blank cells' lines
BODY_TABS = {"计数": 28, "计量-数值": 90, "计量-文字": 160}
BODY_TAB_Y = 559
BODY_ROW_Y = (377, 396)  # the body grid's first two rows
BODY_ROWS = (70, 370, 360, 404)  # their items' codes, names and standards
ITEM_BUTTON = (8, 357)  # the body grid's "+" (the item's defect reasons)
REASON, COUNT = (100, 68, 320, 86), (320, 68, 390, 86)  # the defect window's first row: its reason, its count
SPLITTER_Y = 346  # the bar between the head pages and the body
LOWER = 135  # the splitter that much lower leaves the body grid one whole row
BODY_STATUS = (385, 602, 412, 617)  # the status bar's "单身笔数" panel: the current item / items
ACCEPTED = (393, 197)  # 验收数量
REMARK = (330, 318)  # 备注
REMARK_BOX = (95, 311, 400, 327)  # the text in it
ARRIVAL_TYPE = (90, 58, 136, 76)  # 到货单别
ITEM_NAME = (352, 104, 498, 124)  # 品名
STATUS = (2, 602, 40, 617)  # the status bar's first panel: 浏览 / 新增 / 更改
STAMP = (756, 184, 816, 236)  # the confirmed stamp
DATE_LABEL = (530, 80, 600, 102)  # the head's "检验日期"
# The query dialog.
GENERAL_TAB, ADVANCED_TAB = (192, 45), (258, 45)
CONDITION = (480, 118)  # 条件 of 到货单号 on the general page
FIELD_ARROW, VALUE_BOX, ADD_BUTTON = (316, 70), (480, 70), (574, 72)
CONDITION_TEXT = (170, 128, 605, 222)  # the advanced page's condition
QUERY_OK = (480, 397)
# The look-up window: its lines, 18 pixels each, the first centred at y 57.
LOOKUP_LINE = 18

# A day's stored facts: the demo's documents and the one the inspector adds.
DEMO_OPEN = ("3401", "20240002")
NEW = ("3403", "20240001")


class Interface:
    """What the day types and sees on an interface: the texts typed into the
    head's and the defect reason's remarks with the 936 texts the database
    keeps of them, and every window title and text it reads."""
    def __init__(self, code_page, remark, stored_remark, defect_remark, stored_defect_remark, texts):
        self.code_page = code_page
        self.remark, self.stored_remark = remark, stored_remark
        self.defect_remark, self.stored_defect_remark = defect_remark, stored_defect_remark
        self.t = texts


SIMPLIFIED = Interface("936", "edited X1", "edited X1", "边角轻微划伤", "边角轻微划伤", {
    "main": "进货检验[示范公司]", "query": "设置查询条件", "arrival": "到货检验信息", "text result": "文字型检验结果",
    "reason": "不良原因信息", "confirm": "确认", "preview": "预览", "report": "进货检验单",
    "export progress": "查询结果转 Excel 文件进度",
    "type": "到货单别", "number": "到货单号", "confirm code": "审核码", "confirmed": "Y:已审核", "remark": "备注"})
TRADITIONAL = Interface("950", "外觀良好", "外观良好", "邊角輕微劃傷", "边角轻微划伤", {
    "main": "進貨檢驗[示範公司]", "query": "設置查詢條件", "arrival": "到貨檢驗信息", "text result": "文字型檢驗結果",
    "reason": "不良原因信息", "confirm": "確認", "preview": "預覽", "report": "進貨檢驗單",
    "export progress": "查詢結果轉 Excel 文件進度",
    "type": "到貨單別", "number": "到貨單號", "confirm code": "審核碼", "confirmed": "Y:已審核", "remark": "備註"})
# The preview window's print button, in its client area (840 x 640).
PREVIEW_PRINT = (716, 18)


def browse_row(k):
    """The k-th row (from 0) of the browse list: its columns from 到货单别 to
    检验人员, left of where a scroll bar may lie (right of the 选定 check box,
    whose cell looks different where it has the focus)."""
    top = 199 + BROWSE_ROW * k
    return (52, top, 560, top + 18)


# Byte values of a dark channel (as real_window_test.dark: every channel under 100).
DARK_BYTES = bytes(1 if b < 100 else 0 for b in range(256))


def ink(img, rect):
    """The dark pixels of a region (the text drawn in it): a bit mask a row."""
    x0, y0, x1, y1 = rect
    channels = (0, 1, 2) if img.lsb else (1, 2, 3)
    rows = []
    for y in range(y0, y1):
        start = y * img.stride + 4 * x0
        flags = img.pixels[start:start + 4 * (x1 - x0)].translate(DARK_BYTES)
        mask = -1
        for c in channels:
            mask &= int.from_bytes(flags[c::4], "big")
        rows.append(mask)
    return tuple(rows)


def inked(img, rect):
    return sum(bin(r).count("1") for r in ink(img, rect)) > 20


def same_text(a, b):
    """Two regions show the same text: the same dark pixels, nearly all."""
    drawn = sum(bin(r).count("1") for r in a)
    if len(a) != len(b) or not drawn:
        return False
    differ = sum(bin(x ^ y).count("1") for x, y in zip(a, b))
    return differ <= max(4, drawn // 50)


def red(c):
    return c[0] > 180 and c[1] < 80 and c[2] < 80


def vertical_bar(img, area):
    """The vertical scroll bar lying in area: (middle column, a point on the
    up arrow, one on the down arrow, the track's rows beside the box), or
    None. The arrows are found by their black arrows."""
    x0, y0, x1, y1 = area
    for x in range(x0, x1):
        if sum(img.at(x, y) == TRACK for y in range(y0, y1)) < 5:
            continue
        mid = x + 8
        arrows = [y for y in range(y0, y1) if img.at(mid, y) == (0, 0, 0)]
        track = [y for y in range(y0, y1) if img.at(x + 3, y) == TRACK]
        if len(arrows) < 2 or not track:
            return None
        return mid, min(arrows) + 1, max(arrows) - 1, track
    return None


def shadow_runs(img, y, x0, x1):
    """The runs of shadow-coloured pixels along row y: (start, width)."""
    runs, x = [], x0
    while x < x1:
        if img.at(x, y) != SHADOW:
            x += 1
            continue
        start = x
        while x < x1 and img.at(x, y) == SHADOW:
            x += 1
        runs.append((start, x - start))
    return runs


def lines(img, rect):
    """The lines of text drawn in a region, top to bottom: (top, bottom) of
    each band of rows with ink, bottom exclusive."""
    rows = ink(img, rect)
    bands, top = [], None
    for y, r in enumerate(rows + (0,)):
        if r and top is None:
            top = y
        elif not r and top is not None:
            bands.append((rect[1] + top, rect[1] + y))
            top = None
    return bands


def glyphs(img, rect):
    """The glyphs drawn along a one-line region, left to right: (left, width,
    ink cut to its box, as ink gives it: a byte a pixel), glyphs apart where a
    column has no ink."""
    x0, y0, x1, y1 = rect
    rows = ink(img, rect)
    width = x1 - x0
    used = 0
    for r in rows:
        used |= r
    found, x = [], 0
    while x < width:
        if not used >> 8 * (width - 1 - x) & 1:
            x += 1
            continue
        end = x
        while end < width and used >> 8 * (width - 1 - end) & 1:
            end += 1
        w = end - x
        cut = [r >> 8 * (width - end) & ((1 << 8 * w) - 1) for r in rows]
        while cut and not cut[0]:
            cut.pop(0)
        while cut and not cut[-1]:
            cut.pop()
        found.append((x0 + x, w, tuple(cut)))
        x = end
    return found


def text_glyphs(img, rect):
    """The glyphs of a one-line region without where they stand or a caret:
    their widths and ink, left to right."""
    return [g[1:] for g in glyphs(img, rect) if g[1] > 2]


def shows(img, rect, glyph):
    """Where in the region the glyph is drawn exactly (its ink, and no ink in
    the rest of its box): (x, y) of its box, or None."""
    _, w, cut = glyph
    x0, y0, x1, y1 = rect
    width = x1 - x0
    rows = ink(img, rect)
    mask = (1 << 8 * w) - 1
    for top in range(0, len(rows) - len(cut) + 1):
        for x in range(0, width - w + 1):
            shift = 8 * (width - x - w)
            if all((rows[top + j] >> shift) & mask == cut[j] for j in range(len(cut))):
                return x0 + x, y0 + top
    return None


def strokes(img, rect):
    """The slanted strokes drawn in a region (the slashes of a path): each
    stroke one or two pixels wide on every row of at least seven rows, leaning
    by three or more; (rising, falling) counts."""
    dark_at = {(x, y) for y, r in enumerate(ink(img, rect)) for x in range(rect[2] - rect[0])
               if r >> 8 * (rect[2] - rect[0] - 1 - x) & 1}
    rising = falling = 0
    while dark_at:
        todo, part = [dark_at.pop()], set()
        while todo:
            x, y = todo.pop()
            part.add((x, y))
            for n in ((x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                if n in dark_at:
                    dark_at.discard(n)
                    todo.append(n)
        ys = sorted({y for _, y in part})
        spans = {y: [x for x, v in part if v == y] for y in ys}
        if len(ys) < 7 or any(max(xs) - min(xs) > 1 for xs in spans.values()):
            continue
        lean = min(spans[ys[0]]) - min(spans[ys[-1]])
        rising += lean >= 3
        falling += lean <= -3
    return rising, falling


class Day:
    def __init__(self, session, launcher, socket, label, interface=SIMPLIFIED):
        self.s = session
        self.launcher = launcher
        self.socket = socket
        self.label = label
        self.ui = interface
        self.t = interface.t
        self.db = os.path.join(session.data, "kwat27.db")
        # Every window title seen during the day.
        self.titles = set()
        # The characters given keys of their own (map_keys).
        self.mapped = set()
        windows = session.windows

        def seen():
            found = windows()
            self.titles.update(w[1] for w in found)
            return found
        session.windows = seen

    # -- what the display server and the files hold ------------------------------
    def say(self, what, ok, detail=""):
        return check(f"{self.label}: {what}", ok, detail)

    def shot(self):
        return self.s.image(self.main)

    def until(self, test, what, seconds=30):
        """Waits for test() on fresh images of the main window; the last value."""
        end = time.time() + seconds
        while True:
            img = self.shot()
            if test(img):
                return img
            if time.time() > end:
                raise RuntimeError(f"timed out waiting for {what}")
            time.sleep(0.3)

    def steady(self, value, test, what, seconds=30):
        """value(image) of the main window once it holds test and two images
        in a row give it."""
        end = time.time() + seconds
        last = None
        while True:
            v = value(self.shot())
            if test(v) and v == last:
                return v
            if time.time() > end:
                raise RuntimeError(f"timed out waiting for {what}")
            last = v
            time.sleep(0.4)

    def rows_shown(self, img):
        """The browse list's rows that show a document; -1 where no list shows
        (its key columns' titles not shown in their colour, or a row drawn
        after a blank one)."""
        if img.share(BROWSE_KEY_TITLES, lambda c: c == KEY_TITLE) < 0.3:
            return -1
        n = 0
        while n < BROWSE_ROWS and inked(img, browse_row(n)):
            n += 1
        return n if not any(inked(img, browse_row(k)) for k in range(n + 1, BROWSE_ROWS)) else -1

    def rows(self, sql, *args):
        c = sqlite3.connect(f"file:{self.db}?mode=ro", uri=True, timeout=10)
        try:
            return c.execute(sql, args).fetchall()
        finally:
            c.close()

    def count(self, table, key):
        p = table[-2:]
        return self.rows(f"SELECT COUNT(*) FROM {table} WHERE {p}001 = ? AND {p}002 = ?", *key)[0][0]

    # -- input ------------------------------------------------------------------
    def key(self, *keys):
        self.s.key(*keys)

    def type(self, text):
        self.map_keys(text)
        self.s.x("xdotool", "type", "--delay", "60", text)

    def map_keys(self, text):
        """Gives each character outside the keyboard map a key of its own, and
        the program the time to read the new map. (xdotool would map a key for
        it only while it types, and a busy program may read that key by the
        map before or after.)"""
        wanted = [c for c in dict.fromkeys(text) if not c.isascii() and c not in self.mapped]
        if not wanted:
            return
        table = self.s.x("xmodmap", "-pke").splitlines()
        free = [int(line.split()[1]) for line in table
                if line.startswith("keycode") and not line.partition("=")[2].strip()]
        expressions = []
        for c, code in zip(wanted, free):
            expressions += ["-e", f"keycode {code} = U{ord(c):04X}"]
            self.mapped.add(c)
        self.s.x("xmodmap", *expressions)
        time.sleep(1.0)

    def click(self, w, xy):
        # One call: the server takes the move and the press in order (a
        # synchronous move to where the pointer already is would wait).
        self.s.x("xdotool", "mousemove", str(w[2] + xy[0]), str(w[3] + xy[1]), "click", "1")

    def tool(self, name):
        self.click(self.main, (TOOLS[name], TOOL_Y))

    def others(self):
        return {w[0] for w in self.s.windows()}

    def opened(self, known, seconds=20):
        """The window that opened since known (a dialog or a message box)."""
        return self.s.wait(lambda: next((w for w in self.s.windows() if w[0] not in known and w[1] not in ("", "kw")),
                                        None), seconds, "a window to open")

    def closed(self, w, seconds=20):
        self.s.wait(lambda: all(x[0] != w[0] for x in self.s.windows()), seconds, f"{w[1]!r} to close")

    def drawn(self, w, test=None):
        """The window's image once it is drawn (and test(image) holds), or
        the last one after a minute, for the check to judge."""
        return self.s.settled(w, lambda img: img.share((0, 0, img.width, img.height), black) < 0.2
                              and (test is None or test(img)))

    def answer(self, known, keys, what, judge=None):
        """A message box opened since known, answered with keys; it goes.
        judge(box, image) looks at it first."""
        def text(img):
            return inked(img, (40, 8, img.width - 8, img.height // 2))
        box = self.opened(known)
        # A window shown only while the work runs (the export's progress
        # window) goes once the work is done: the box is the window that
        # stays.
        while True:
            self.s.quiet()
            if any(w[0] == box[0] for w in self.s.windows()):
                break
            known = known | {box[0]}
            box = self.opened(known)
        img = self.drawn(box, text)
        self.say(f"{what}: its box shows its text", text(img))
        if judge:
            judge(box, img)
        self.key(*keys)
        self.closed(box)
        return box

    # -- the day ----------------------------------------------------------------
    def start(self):
        self.main = self.s.window(self.t["main"], 60)
        self.until(lambda img: inked(img, STATUS), "the main window to be drawn", 60)

    def browse(self):
        # The first document's items on its first page, as the first read
        # shows them.
        self.click(self.main, (HEAD_TABS["检验信息"], HEAD_TAB_Y))
        img = self.until(lambda img: inked(img, BODY_ROWS), "the first document's items")
        time.sleep(0.5)
        self.first_body = ink(self.shot(), BODY_ROWS)
        self.click(self.main, (HEAD_TABS["信息浏览"], HEAD_TAB_Y))
        img = self.until(lambda img: self.rows_shown(img) >= 2, "the browse list")
        self.demo_rows = [ink(img, browse_row(0)), ink(img, browse_row(1))]
        self.browse_status = ink(img, STATUS)
        self.say("the browse list shows the demo's two documents", self.rows_shown(img) == 2, str(self.rows_shown(img)))

    def query(self, prepare):
        known = self.others()
        self.key("F6")
        dlg = self.s.window(self.t["query"])
        self.drawn(dlg)
        prepare(dlg, known)
        self.click(dlg, QUERY_OK)
        self.s.gone(self.t["query"])

    def query_general(self):
        def prepare(dlg, known):
            self.click(dlg, CONDITION)
            self.type(DEMO_OPEN[1])
            self.key("Return")
        self.query(prepare)
        img = self.until(lambda img: self.rows_shown(img) == 1, "the general page's query to show one document")
        self.say("the general page's condition finds the demo's open document alone",
                 same_text(ink(img, browse_row(0)), self.demo_rows[1]))

    def query_advanced(self):
        def prepare(dlg, known):
            self.click(dlg, ADVANCED_TAB)
            time.sleep(0.5)
            # The field list drops under its box; its second line is 到货单号.
            self.click(dlg, FIELD_ARROW)
            drop = self.s.popup(known)
            # A list mapped but not yet drawn may not take the click yet.
            self.drawn(drop)
            self.click(drop, (20, 1 + 15 + 7))
            self.s.wait(lambda: all(w[0] != drop[0] for w in self.s.windows()), 30, "the field list to close")
            self.click(dlg, VALUE_BOX)
            self.type(NEW[1])
            self.click(dlg, ADD_BUTTON)
            img = self.drawn(dlg, lambda img: inked(img, CONDITION_TEXT))
            self.say("the advanced page's 添加 writes the condition", inked(img, CONDITION_TEXT))
        self.query(prepare)
        img = self.until(lambda img: self.rows_shown(img) == 1, "the advanced page's query to show one document")
        self.say("the advanced page's condition finds the demo's first document alone",
                 same_text(ink(img, browse_row(0)), self.demo_rows[0]))

    def add_from_arrival(self):
        self.stored = self.rows("SELECT COUNT(*) FROM QMSTA")[0][0]
        self.tool("add")
        img = self.until(lambda img: not inked(img, ARRIVAL_TYPE) and not same_text(ink(img, STATUS), self.browse_status),
                         "a new document")
        self.new_status = ink(img, STATUS)
        # F2 on the arrival type: the look-up window; its third line, Enter.
        self.key("F2")
        lookup = self.s.window(self.t["arrival"])
        self.drawn(lookup)
        self.click(lookup, (150, 57 + 2 * LOOKUP_LINE))
        time.sleep(0.3)
        self.key("Return")
        self.closed(lookup)
        img = self.until(lambda img: inked(img, ARRIVAL_TYPE) and inked(img, ITEM_NAME), "the arrival line taken")
        self.say("the arrival chosen in the look-up window fills the head", True)
        # Into the body: the items are made.
        self.click(self.main, (100, BODY_ROW_Y[0]))
        self.until(lambda img: inked(img, (18, BODY_ROW_Y[1] - 8, 360, BODY_ROW_Y[1] + 8)), "the items made")
        self.say("entering the body makes the items", True)

    def to_cell(self, page, x, y):
        """The body page's tab, then a click on the cell at x, y."""
        self.click(self.main, (BODY_TABS[page], BODY_TAB_Y))
        time.sleep(0.8)
        self.click(self.main, (x, y))
        time.sleep(0.3)

    def enter_results(self):
        # 计数: the second item's (Q003) defects; 计量-数值: the measured value.
        for page, x, y, text in (("计数", 685, BODY_ROW_Y[1], "2"), ("计量-数值", 780, BODY_ROW_Y[0], "120")):
            self.to_cell(page, x, y)
            self.type(text)
            self.key("Return")
        # The page with one item and hidden columns: its blank rows keep the
        # lines of the cells above, with no stripe where the columns hide.
        def stripes(img):
            return shadow_runs(img, BODY_ROW_Y[1], 16, img.width - 20)
        img = self.drawn(self.main, lambda img: (r := stripes(img)) and max(w for _, w in r) == 1)
        runs = stripes(img)
        self.say("the measured page's blank rows show no stripe", runs and max(w for _, w in runs) == 1,
                 str([r for r in runs if r[1] > 1]))
        # 计量-文字: the text result from its look-up, the second line by Down.
        self.to_cell("计量-文字", 780, BODY_ROW_Y[0])
        self.key("F2")
        lookup = self.s.window(self.t["text result"])
        self.drawn(lookup)
        self.key("Down", "Return")
        self.closed(lookup)
        img = self.until(lambda img: inked(img, (690, BODY_ROW_Y[0] - 8, 780, BODY_ROW_Y[0] + 8)), "the text result")
        self.say("the text result chosen shows in its cell", True)

    def body_bars(self):
        """The body grid made lower by its splitter, so that one of the
        计数 page's two items fits: its vertical bar moves the current item
        by an arrow and the track; an arrow held down goes on scrolling."""
        self.click(self.main, (BODY_TABS["计数"], BODY_TAB_Y))
        before = self.until(lambda img: inked(img, (18, BODY_ROW_Y[1] - 8, 360, BODY_ROW_Y[1] + 8)), "the 计数 page's items")
        self.drag((400, SPLITTER_Y), (400, SPLITTER_Y + LOWER))
        # Above the horizontal bar, which stays where it is.
        hbar = scroll_bar(before, (0, BODY_ROW_Y[0], before.width, BODY_TAB_Y - 10))
        bottom = hbar[0] - 8 if hbar else BODY_TAB_Y - 30
        area = (700, SPLITTER_Y + LOWER, before.width, bottom)
        try:
            img = self.until(lambda img: vertical_bar(img, area) is not None, "the body grid made lower", 10)
        except RuntimeError:
            img = self.shot()
        row = (18, BODY_ROW_Y[0] + LOWER - 8, 360, BODY_ROW_Y[0] + LOWER + 8)
        first, status = ink(img, row), ink(img, BODY_STATUS)
        bar = vertical_bar(img, area)
        if not self.say("a vertical bar shows beside the lowered body grid", bar is not None):
            return
        x, up, down, track = bar
        self.click(self.main, (x, down))
        img = self.until(lambda img: not same_text(ink(img, BODY_STATUS), status), "the next item")
        second = ink(img, BODY_STATUS)
        self.say("the bar's down arrow moves to the next item", ink(img, row) != first)
        # Where the rows end, the blank row cut by the grid's bottom.
        runs = shadow_runs(img, BODY_ROW_Y[1] + LOWER - 4, 16, x - 10)
        self.say("the scrolled grid's blank row shows no stripe", runs and max(w for _, w in runs) == 1, str(runs))
        self.click(self.main, (x, up))
        img = self.until(lambda img: same_text(ink(img, BODY_STATUS), status), "the first item again")
        self.say("the bar's up arrow moves back to the first item", same_text(ink(img, row), first))
        track = vertical_bar(img, area)[3]
        self.click(self.main, (x, track[-1] - 1))
        img = self.until(lambda img: same_text(ink(img, BODY_STATUS), second), "the track to page")
        self.say("the track below the box pages to the last item", ink(img, row) != first)
        self.click(self.main, (x, up))
        self.until(lambda img: same_text(ink(img, BODY_STATUS), status), "the first item again")

        # The horizontal bar: a click on its right arrow scrolls a column;
        # the arrow held down goes on to the last column.
        img = self.shot()
        harea = (0, SPLITTER_Y + LOWER, img.width, BODY_TAB_Y - 10)
        hbar = scroll_bar(img, harea)
        if not self.say("a horizontal bar shows under the lowered body grid", hbar is not None):
            return
        mid, left, right, box0, box1 = hbar
        self.click(self.main, (right + 8, mid))
        once = self.s.wait(lambda: (b := scroll_bar(self.shot(), harea)) and b[3] != box0 and b, 30, "the box to move")
        self.hold((right + 8, mid), 1.5)
        held = self.s.wait(lambda: (b := scroll_bar(self.shot(), harea)) and b[3] != once[3] and b, 30, "the box to move")
        self.say("a held arrow goes on scrolling to the last column",
                 once[4] < right - 3 and held[4] >= right - 3, f"click {once}, held {held}")
        self.hold((left - 8, mid), 1.5)
        start = self.s.wait(lambda: (b := scroll_bar(self.shot(), harea)) and b[3] <= left + 2 and b, 30,
                            "the box back at the start")
        self.say("the left arrow held goes back to the first column", start[3] <= left + 2, str(start))

        # The splitter back: the body as it was.
        self.drag((400, SPLITTER_Y + LOWER), (400, SPLITTER_Y))
        self.until(lambda img: vertical_bar(img, (700, SPLITTER_Y, img.width, bottom)) is None, "the body grid back")

        def as_before(img):
            return same_text(ink(img, (18, 368, 560, 405)), ink(before, (18, 368, 560, 405)))

        self.say("the splitter dragged back shows the body as before", as_before(self.s.settled(self.main, as_before, 15)))

    def drag(self, start, end):
        w = self.main
        self.s.x("xdotool", "mousemove", "--sync", str(w[2] + start[0]), str(w[3] + start[1]), "mousedown", "1",
                 "mousemove", "--sync", str(w[2] + start[0]), str(w[3] + (start[1] + end[1]) // 2),
                 "mousemove", "--sync", str(w[2] + end[0]), str(w[3] + end[1]), "sleep", "0.3", "mouseup", "1")

    def hold(self, xy, seconds):
        w = self.main
        self.s.x("xdotool", "mousemove", "--sync", str(w[2] + xy[0]), str(w[3] + xy[1]), "mousedown", "1",
                 "sleep", str(seconds), "mouseup", "1")

    def defect_reason(self):
        self.to_cell("计数", 100, BODY_ROW_Y[1])
        known = self.others()
        self.click(self.main, ITEM_BUTTON)
        defects = self.opened(known)
        self.drawn(defects)
        # F2 on the reason: its look-up by the filter, Enter; Tab to the count.
        self.key("F2")
        lookup = self.s.window(self.t["reason"])
        self.drawn(lookup)
        self.type("D02")
        time.sleep(0.3)
        self.key("Return")
        self.closed(lookup)
        img = self.drawn(defects, lambda img: inked(img, REASON))
        self.say("the reason chosen shows its text in the defect window", inked(img, REASON))
        self.key("Tab", "Tab")
        self.type("2")
        # Enter goes on to the remark.
        self.key("Return")
        time.sleep(0.3)
        self.type(self.ui.defect_remark)
        # F7 ends the editing with the row kept; Enter closes the window.
        self.key("F7")
        img = self.drawn(defects, lambda img: inked(img, REASON) and inked(img, COUNT))
        self.say("the defect row shows its reason and count", inked(img, REASON) and inked(img, COUNT))
        self.key("Return")
        self.closed(defects)

    def refused_save(self):
        self.click(self.main, ACCEPTED)
        self.key("End", "shift+Home")
        self.type("6000")
        known = self.others()
        self.key("F12")
        # Only one button: Escape answers it.
        self.answer(known, ["Escape"], "a quantity over the arrival's is refused")
        img = self.shot()
        self.say("the refused save stores nothing and keeps the document new",
                 self.rows("SELECT COUNT(*) FROM QMSTA")[0][0] == self.stored
                 and same_text(ink(img, STATUS), self.new_status))

    def save(self):
        self.click(self.main, ACCEPTED)
        self.key("End", "shift+Home")
        self.type("1000")
        self.key("F12")
        self.s.wait(lambda: self.count("QMSTA", NEW) == 1, 20, "the document to be stored")
        items = dict(self.rows("SELECT TB004, TB009 || '/' || TB017 || '/' || COALESCE(TB018, '') FROM QMSTB "
                               "WHERE TB001 = ? AND TB002 = ?", *NEW))
        defects = self.rows("SELECT TC004, TC005, TC006, TC007 FROM QMSTC WHERE TC001 = ? AND TC002 = ?", *NEW)
        head = self.rows("SELECT TA014, TAC01 FROM QMSTA WHERE TA001 = ? AND TA002 = ?", *NEW)
        self.say("the save stores the head, the results and the defect reason with its remark in 936",
                 head == [("N", 1000.0)] and items.get("Q003", "").startswith("2.0/")
                 and items.get("Q007", "").split("/")[1:2] == ["120.0"] and items.get("Q008", "").endswith("/不一致")
                 and defects == [("Q003", "D02", 2.0, self.ui.stored_defect_remark)], f"{head} {items} {defects}")
        # The next document starts at once; Escape gives it up (nothing
        # entered, nothing asked).
        self.until(lambda img: not inked(img, ARRIVAL_TYPE) and same_text(ink(img, STATUS), self.new_status),
                   "the next new document")
        self.key("Escape")
        self.until(lambda img: same_text(ink(img, STATUS), self.browse_status), "browsing again")

    def edit(self):
        # The advanced page's condition again: the demo's document and the new one.
        self.query(lambda dlg, known: None)
        img = self.until(lambda img: self.rows_shown(img) == 2, "the query to show both documents")
        self.say("the query shows the saved document beside the demo's",
                 same_text(ink(img, browse_row(0)), self.demo_rows[0]))
        # The first document, current again: its items read again.
        self.click(self.main, (HEAD_TABS["检验信息"], HEAD_TAB_Y))
        try:
            self.until(lambda img: same_text(ink(img, BODY_ROWS), self.first_body), "the items as first read", 10)
            again = True
        except RuntimeError:
            again = False
        self.say("the items read again by the query show as their first read", again)
        self.click(self.main, (HEAD_TABS["信息浏览"], HEAD_TAB_Y))
        self.until(lambda img: self.rows_shown(img) == 2, "the browse list again")
        self.saved_row = ink(img, browse_row(1))
        self.click(self.main, (120, 208 + BROWSE_ROW))
        time.sleep(0.5)
        self.key("F7")
        self.until(lambda img: not same_text(ink(img, STATUS), self.browse_status), "editing")
        self.click(self.main, (HEAD_TABS["检验信息"], HEAD_TAB_Y))
        time.sleep(0.5)
        self.click(self.main, REMARK)
        shown = text_glyphs(self.shot(), REMARK_BOX)
        self.type(self.ui.remark)
        # A busy program draws the keys it was sent some time after they were
        # sent: the remark as typed is the one that stays.
        typed = self.steady(lambda img: text_glyphs(img, REMARK_BOX), lambda v: v != shown, "the typed remark")
        self.key("F12")
        self.s.wait(lambda: self.rows("SELECT TA015 FROM QMSTA WHERE TA001 = ? AND TA002 = ?", *NEW)
                    == [(self.ui.stored_remark,)], 20, "the change to be stored")
        self.until(lambda img: same_text(ink(img, STATUS), self.browse_status), "browsing after the change")
        self.say("the change is stored and the form browses again", True)
        try:
            self.until(lambda img: text_glyphs(img, REMARK_BOX) == typed, "the remark as typed", 10)
            shown_back = True
        except RuntimeError:
            shown_back = False
        self.say("the stored remark shows back as it was typed", shown_back, f"{len(typed)} glyphs typed")

    def confirm(self):
        form = self.shot()
        known = self.others()
        self.tool("confirm")
        dlg = self.opened(known)
        # Its label "审核检验日期" ends with the characters of the head's
        # "检验日期" label, drawn whole left of the date edit's frame.
        rows = range(42, 58)
        band = lines(form, DATE_LABEL)
        wanted = glyphs(form, (DATE_LABEL[0], band[0][0], DATE_LABEL[2], band[0][1])) if band else []

        def edit_at(img):
            return next((x for x in range(30, img.width // 2) if all(img.at(x, y) == SHADOW for y in rows)), img.width)

        def label(img):
            return [shows(img, (10, 40, edit_at(img), 60), g) for g in wanted]

        img = self.drawn(dlg, lambda img: inked(img, (100, 40, 210, 58)) and all(label(img)))
        self.say("the confirm-date dialog shows its date", inked(img, (100, 40, 210, 58)))
        found, frame = label(img), edit_at(img)
        self.say("the confirm-date dialog's label is drawn whole, left of its date edit",
                 len(found) == 4 and all(found) and [p[0] for p in found] == sorted(p[0] for p in found),
                 f"{found}, edit at {frame}")
        # Enter leaves the date for the OK button; Enter on it confirms.
        self.key("Return")
        time.sleep(0.3)
        self.key("Return")
        self.closed(dlg)
        self.s.wait(lambda: self.rows("SELECT TA014 FROM QMSTA WHERE TA001 = ? AND TA002 = ?", *NEW) == [("Y",)],
                    20, "the confirm code to be stored")
        self.until(lambda img: img.share(STAMP, red) > 0.03, "the confirmed stamp")
        self.say("the document is confirmed (stored code Y) and stamped", True)

    def export(self):
        folder = os.path.join(self.s.data, "client", "c_data", "admin")
        before = set(glob.glob(os.path.join(folder, "*.xls")))
        known = self.others()
        self.key("ctrl+F2")
        # Asked whether to open the file: Tab to the second button (no), Enter.
        self.answer(known, ["Tab", "Return"], "the export says where it wrote", self.judge_export_box)
        files = sorted(set(glob.glob(os.path.join(folder, "*.xls"))) - before)
        if not self.say("the export writes one file", len(files) == 1, str(files)):
            return
        python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else "python3"
        lines = subprocess.run([python, XLS_DUMP, files[0]], capture_output=True, text=True, timeout=60).stdout
        cells = {}
        for line in lines.splitlines():
            head, _, _ = line.partition(" | ")
            where, _, rest = head.partition(" ")
            if "," in where:
                cells[tuple(int(v) for v in where.split(","))] = rest.partition(" ")[2]
        labels = {c: v for (r, c), v in cells.items() if r == 0}
        col = {v: c for c, v in labels.items()}
        row = {labels[c]: v for (r, c), v in cells.items() if r == 1 and c in labels}
        t = self.t
        self.say("the exported file reads back with the document as the list shows it",
                 row.get(t["type"]) == NEW[0] and row.get(t["number"]) == NEW[1]
                 and row.get(t["confirm code"]) == t["confirmed"] and row.get(t["remark"]) == self.ui.remark
                 and t["number"] in col, str(row)[:300])

    def judge_export_box(self, box, img):
        """The box speaks the interface's language, shows its last line whole
        and names the file by its path on this machine: its text is the
        place written, a blank line and the question "是否打开文档?"; its
        buttons "是(&Y)" and "否(&N)" start with the question's first two
        characters."""
        text = (40, 4, img.width - 4, img.height - 40)
        bands = lines(img, text)
        if not self.say("the export's box shows three lines of text", len(bands) == 3, str(bands)):
            return
        (top, bottom), (last_top, last_bottom) = bands[0], bands[-1]
        self.say("the export's box shows its last line whole (as high as the first)",
                 last_bottom - last_top == bottom - top, str(bands))
        question = glyphs(img, (text[0], last_top, text[2], last_bottom))
        buttons = (0, img.height - 40, img.width, img.height)
        yes, no = (shows(img, buttons, g) for g in question[:2]) if len(question) >= 2 else (None, None)
        self.say(f"the export's box is captioned {self.t['confirm']} with the buttons 是 and 否",
                 box[1] == self.t["confirm"] and yes and no and yes[0] < no[0], f"{box[1]!r} {yes} {no}")
        # The path: starts with a slash, and no backslash in it.
        path = (text[0], bands[1][0], text[2], bands[1][1])
        first = glyphs(img, path)[0]
        rising, falling = strokes(img, path)
        self.say("the export's box names the file by its path on this machine",
                 strokes(img, (first[0], path[1], first[0] + first[1], path[3]))[0] == 1 and rising >= 3
                 and falling == 0, f"{rising} / {falling} \\")

    def delete(self):
        def prepare(dlg, known):
            self.click(dlg, GENERAL_TAB)
            time.sleep(0.5)
        self.query(prepare)
        img = self.until(lambda img: self.rows_shown(img) == 1, "the demo's open document")
        self.say("the general page's condition is kept and finds the open document",
                 same_text(ink(img, browse_row(0)), self.demo_rows[1]))
        known = self.others()
        self.key("F8")
        self.answer(known, ["Return"], "the delete asks first")
        self.s.wait(lambda: self.count("QMSTA", DEMO_OPEN) == 0, 20, "the document's rows to go")
        self.say("the deleted document's head, items and defect rows are gone",
                 self.count("QMSTB", DEMO_OPEN) == 0 and self.count("QMSTC", DEMO_OPEN) == 0)
        self.until(lambda img: self.rows_shown(img) == 0, "the list to empty")

    def close_and_reopen(self):
        # 退出(&X) in the menu bar, then its item by its letter.
        self.key("alt+x")
        time.sleep(0.8)
        self.key("x")
        try:
            rc = self.s.app.wait(30)
        except subprocess.TimeoutExpired:
            rc = None
        self.say("退出 closes the program", rc == 0, f"exit {rc}")
        self.s.gone(self.t["main"], 30)
        args = [self.launcher, "--open", "--data", self.s.data] + (["--socket"] if self.socket else [])
        self.s.app = self.s.start(args, out=self.s.log)
        self.start()
        self.click(self.main, (HEAD_TABS["信息浏览"], HEAD_TAB_Y))
        img = self.until(lambda img: self.rows_shown(img) >= 2, "the browse list after reopening")
        self.say("after reopening the list shows the saved document, not the deleted one",
                 self.rows_shown(img) == 2 and same_text(ink(img, browse_row(0)), self.demo_rows[0])
                 and same_text(ink(img, browse_row(1)), self.saved_row))
        self.say("after reopening the stored document is confirmed with its change",
                 self.rows("SELECT TA014, TA015 FROM QMSTA WHERE TA001 = ? AND TA002 = ?", *NEW)
                 == [("Y", self.ui.stored_remark)])
        # Every window the day met was titled in the interface's language.
        if self.ui is TRADITIONAL:
            # (The message box's title is the program's name.)
            known = set(self.t.values()) | {"", "kw", "varnelhost"}
            self.say("every window's title is Traditional", self.titles <= known,
                     repr(sorted(self.titles - known)))

    def preview(self):
        """The document's preview (资料(D), 预览(B)) in its window, printed from
        there to a PDF that holds the report in the interface's language."""
        folder = os.path.join(self.s.data, "reports")
        before = set(glob.glob(os.path.join(folder, "*.pdf")))
        self.key("alt+d")
        time.sleep(0.8)
        self.key("b")
        window = self.s.window(self.t["preview"], 30)
        self.say("the preview shows the report's page", inked(self.drawn(window, lambda img: inked(img, (8, 44, 600, 200))),
                                                          (8, 44, 600, 200)))
        known = self.others()
        self.click(window, PREVIEW_PRINT)
        self.answer(known, ["Return"], "the print says where the report went")
        self.key("Escape")
        self.closed(window)
        files = sorted(set(glob.glob(os.path.join(folder, "*.pdf"))) - before)
        if not self.say("the print writes one PDF", len(files) == 1, str(files)):
            return
        text = subprocess.run(["pdftotext", files[0], "-"], capture_output=True, text=True, timeout=60).stdout
        self.say("the PDF holds the report in the interface's language",
                 self.t["report"] in text and self.t["confirm code"] in text and NEW[1] in text, text[:300])

    def play(self):
        steps = [("browse", self.browse), ("query by the general page", self.query_general),
                 ("query by the advanced page", self.query_advanced), ("add from an arrival", self.add_from_arrival),
                 ("results", self.enter_results), ("the body grid's scroll bars", self.body_bars),
                 ("a defect reason", self.defect_reason),
                 ("a refused save", self.refused_save), ("save", self.save), ("edit and save", self.edit),
                 ("confirm", self.confirm), ("preview and print", self.preview), ("export", self.export),
                 ("delete", self.delete),
                 ("close and reopen", self.close_and_reopen)]
        self.start()
        for name, step in steps:
            t0 = time.time()
            step()
            print(f"     {self.label}: {name} ({time.time() - t0:.1f} s)", flush=True)


def main(args):
    launcher, code = suite_launcher(args, __doc__, ("xdotool", "xmodmap", "xwd", "xwininfo", "xprop", "xdpyinfo",
                                                    "openbox", "pdftotext"),
                                    "the day cannot be played in a real window")
    if not launcher:
        return code
    # Two of the four ways keep the day within minutes: the in-process server
    # without a window manager, the daemon under openbox; and the first once
    # more on a Traditional interface. Side by side, each on a display its X
    # server finds free.
    runs = [(None, False, SIMPLIFIED), ("openbox", True, SIMPLIFIED), (None, False, TRADITIONAL)]

    def start(wm, socket, interface):
        """A session on an X server of its own, else None."""
        for _ in range(3):
            try:
                return Session(launcher, None, wm, socket, interface.code_page)
            except RuntimeError:  # the server found no display, or another answered there
                continue
        return None

    def session(n, wm, socket, interface):
        label = label_of(wm, socket) + (", a 950 interface" if interface is TRADITIONAL else "")
        s = start(wm, socket, interface)
        if not s:
            check(label, False, "no X server of its own could be started")
            return
        try:
            Day(s, launcher, socket, label, interface).play()
        except Exception as e:  # a step that timed out or a tool that failed
            check(label, False, str(e))
            keep = os.environ.get("KW_DAY_SHOTS")
            if keep:
                for i, w in enumerate(s.windows()):
                    with open(os.path.join(keep, f"{n}-{i}.xwd"), "wb") as f:
                        f.write(subprocess.run(["xwd", "-silent", "-id", w[0]], env=s.env, capture_output=True).stdout)
            s.log.flush()
            with open(s.log.name) as f:
                print(f.read()[-2000:], flush=True)
        finally:
            s.close()

    return play_side_by_side(session, [(n, *run) for n, run in enumerate(runs)])


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
