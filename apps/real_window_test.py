#!/usr/bin/env python3
"""The launcher's real window, driven through the X server.

Starts its own Xvfb (with and without a window manager), starts the launcher
on it (in-process and over the daemon), sends real input through the XTest
extension (xdotool) and reads window images back from the server (window_image.py),
comparing named regions of them: a dialog's text area is drawn, a combo box's
list lies under the box, a tool-bar button's hint lies under the pointer. It
also measures the idle program's CPU time.

    python3 apps/real_window_test.py build/apps/varnelhost

Exits 77 (skipped) only when Xvfb is not installed. Each session runs on an
X server of its own, on a display number the server chooses (-displayfd).
"""
import os
import shutil
import subprocess
import sys
import time

from window_session import check, failures, play_in_session, play_side_by_side, suite_launcher

MAIN_TITLE = "进货检验"
QUERY_TITLE = "设置查询条件"
# System colours of the interface, as the raster canvas paints them.
INFO_BK = (255, 255, 225)
MENU_BAR = 19  # the main window's menu bar, above its client area
HIGHLIGHT = (10, 36, 106)
MENU = (212, 208, 200)
TRACK = (234, 232, 228)  # a scroll bar's track
GRID_LINE = (192, 192, 192)  # the lines between a grid's data cells
# Main window points (window coordinates, the menu bar included).
PAGE_TABS = {"检验信息": (35, 168), "取样信息": (97, 168), "信息浏览": (228, 168)}
DETAIL_ROW = 378  # the detail grid's first data row
METHOD_BUTTON = (190, 245)  # the drop button of the "检验方式" box on the first page
BROWSE_TITLES, BROWSE_ROW = 188, 220  # the browse list's title row and a data row
REMARK_EDIT = (300, 319)  # the "备注" edit on the first page
ADVANCED_TAB, FIELD_BUTTON = (260, 45), (318, 70)  # in the query dialog: its advanced page, the field box
FIELD_LIST = (170, 248, 358, 356)  # the advanced page's field list box, its frame included
CANCEL_CAPTION = (534, 388, 606, 409)  # in the query dialog: inside the 取消(&C) button's frame
# The query dialog's scheme tool bar: its buttons' frames (two rows in the
# panel's width), the last one's drop-down arrow, and the scheme list below.
SCHEME_TOOLS = {"保存(N)": (1, 50, 62, 72), "开启(O)": (62, 50, 123, 72), "删除(D)": (1, 72, 62, 94),
                "ViewIcon": (62, 72, 123, 94)}
VIEW_ARROW = (129, 83)
SCHEME_LIST = (4, 100, 156, 130)


def changed(a, b, rect):
    """The share of the region's pixels that differ between two images of one window."""
    x0, y0, x1, y1 = rect
    seen = differ = 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            seen += 1
            differ += a.at(x, y) != b.at(x, y)
    return differ / seen


def black(c):
    return max(c) < 16


def dark(c):
    return max(c) < 100


def play(session, label):
    s = session
    # A launcher over the daemon under sanitizers on a busy machine may take
    # long to show its window.
    main = s.window(MAIN_TITLE, 180)
    img = s.settled(main, lambda img: img.share((0, 0, img.width, img.height), black) < 0.2
                    and img.share((0, 0, 300, MENU_BAR), dark) > 0.03)
    check(f"{label}: the main window is drawn", img.share((0, 0, img.width, img.height), black) < 0.2)

    # The menu bar shows its items; Alt and an item's letter drops its menu
    # under the item, and Escape closes it.
    check(f"{label}: the menu bar shows its items",
          img.share((0, 0, 300, MENU_BAR), dark) > 0.03 and img.share((0, 0, 300, MENU_BAR), black) < 0.5)
    known = {w[0] for w in s.windows()}
    s.key("alt+d")
    menu = s.wait(lambda: next((w for w in s.windows() if w[0] not in known), None), 10, "the menu")
    img = s.image(menu)
    check(f"{label}: Alt+D drops the first menu under its item",
          abs(menu[2] - main[2]) <= 4 and 0 <= menu[3] - (main[3] + MENU_BAR) <= 4
          and img.share((0, 0, img.width, img.height), dark) > 0.02, str(menu))
    s.key("Escape")
    s.wait(lambda: all(w[0] != menu[0] for w in s.windows()), 30, "the menu to close")

    # An idle program uses no CPU: under 1 % of a core.
    before, t0 = s.cpu_ticks(), time.time()
    time.sleep(4.0)
    used = (s.cpu_ticks() - before) / os.sysconf("SC_CLK_TCK") / (time.time() - t0)
    check(f"{label}: idle CPU under 1 % of a core", used < 0.01, f"{used:.1%}")

    # A tool-bar button's hint shows under the pointer after the pause.
    known = {w[0] for w in s.windows()}
    s.x("xdotool", "mousemove", "--sync", str(main[2] + 230), str(main[3] + MENU_BAR + 12))
    s.x("xdotool", "mousemove", "--sync", str(main[2] + 231), str(main[3] + MENU_BAR + 13))
    hint = s.popup(known)
    img = s.image(hint)
    check(f"{label}: a hint over the button has its colour and text",
          img.share((1, 1, img.width - 1, img.height - 1), lambda c: c == INFO_BK) > 0.5
          and img.share((2, 2, img.width - 2, img.height - 2), dark) > 0.02)
    check(f"{label}: the hint lies under the pointer",
          main[2] + 231 - 10 <= hint[2] <= main[2] + 231 + 10 and 0 < hint[3] - (main[3] + MENU_BAR + 13) <= 40, str(hint))

    # The query dialog: drawn while it lies wholly inside the main window.
    s.click(main, 48, MENU_BAR + 12)
    query = s.window(QUERY_TITLE)

    # Its text area: the grid of conditions.
    def text_area(img):
        return (img.width // 3, img.height // 6, img.width - 10, img.height * 3 // 4)
    img = s.settled(query, lambda img: img.share(text_area(img), black) < 0.3
                    and img.share(text_area(img), lambda c: min(c) > 200) > 0.3)
    query = s.window(QUERY_TITLE)  # where it is now it is drawn
    inside = main[2] <= query[2] and query[2] + query[4] <= main[2] + main[4] and main[3] <= query[3] \
        and query[3] + query[5] <= main[3] + main[5]
    area = text_area(img)
    check(f"{label}: the query dialog's text area is drawn" + (" inside the main window" if inside else ""),
          img.share(area, black) < 0.3 and img.share(area, lambda c: min(c) > 200) > 0.3)
    check(f"{label}: the query dialog's buttons have their captions",
          img.share((img.width // 2, img.height - 40, img.width - 5, img.height - 5), dark) > 0.01)
    # Each character of the 取消(&C) button's caption stands apart: the ")"
    # does not run into the "C" before it.
    runs = ink_runs(img, CANCEL_CAPTION)
    check(f"{label}: the query dialog's 取消(C) caption ends in a ')' of its own",
          len(runs) >= 4 and runs[-1][1] - runs[-1][0] <= 5, str(runs))

    # Its row-count combo box drops its list under the box.
    box = (122, 8, 180, 24)
    before = s.image(query)
    known = {w[0] for w in s.windows()}
    s.click(query, 190, 16)
    drop = s.popup(known)
    img = s.image(drop)
    check(f"{label}: the combo box's list drops down under it",
          query[2] + 100 <= drop[2] <= query[2] + 200 and query[3] + 20 <= drop[3] <= query[3] + 40, str(drop))
    check(f"{label}: the list shows its items with the current one lit",
          img.share((1, 1, img.width - 1, img.height - 1), lambda c: c == HIGHLIGHT) > 0.05
          and img.share((1, 1, img.width - 1, img.height - 1), lambda c: min(c) > 240) > 0.3)
    # A click on the fifth item picks it and closes the list.
    s.click(drop, 20, 1 + 4 * 15 + 7)
    s.wait(lambda: all(w[0] != drop[0] for w in s.windows()), 30, "the list to close")
    check(f"{label}: a pick closes the list", True)
    img = s.image(query)
    check(f"{label}: the picked item shows in the box",
          changed(before, img, box) > 0.02)

    # The scheme tool bar shows its buttons' captions whole: ink inside each
    # face, none by its frame.
    img = s.image(query)
    for caption, (x0, y0, x1, y1) in SCHEME_TOOLS.items():
        face, edges = (x0 + 4, y0 + 2, x1 - 4, y1 - 2), [(x0 + 1, y0 + 2, x0 + 4, y1 - 2), (x1 - 4, y0 + 2, x1 - 1, y1 - 2)]
        check(f"{label}: the scheme button {caption} shows its caption whole",
              img.share(face, dark) > 0.03 and all(img.share(e, dark) == 0 for e in edges), str(ink_runs(img, face)))
    # Its hint shows under the pointer.
    known = {w[0] for w in s.windows()}
    x, y = query[2] + 30, query[3] + 61
    s.x("xdotool", "mousemove", "--sync", str(x), str(y))
    s.x("xdotool", "mousemove", "--sync", str(x + 1), str(y + 1))
    hint = s.popup(known)
    img = s.image(hint)
    check(f"{label}: the scheme button's hint shows",
          img.share((1, 1, img.width - 1, img.height - 1), lambda c: c == INFO_BK) > 0.5
          and abs(hint[2] - x) <= 10 and 0 < hint[3] - y <= 40, str(hint))
    # The ViewIcon arrow drops the list's views under the button; the last
    # one shows the list as a report, its column titles along the top.
    before = s.image(query)
    known = {w[0] for w in s.windows()}
    s.click(query, *VIEW_ARROW)
    drop = s.wait(lambda: next((w for w in s.windows() if w[0] not in known), None), 10, "the menu")
    img = s.image(drop)
    check(f"{label}: the ViewIcon arrow drops its menu under the button",
          query[2] + 50 <= drop[2] <= query[2] + 80 and query[3] + 90 <= drop[3] <= query[3] + 100
          and img.share((2, 2, img.width - 2, img.height - 2), dark) > 0.02, str(drop))
    s.click(drop, 30, drop[5] - drop[5] // 8)
    s.wait(lambda: all(w[0] != drop[0] for w in s.windows()), 30, "the menu to close")
    img = soon(s, lambda: (i := s.image(query)) and changed(before, i, SCHEME_LIST) > 0.02 and i)
    check(f"{label}: the picked view shows the scheme list as a report",
          bool(img) and img.share(SCHEME_LIST, dark) > 0.01)

    # Escape answers the dialog by keyboard.
    s.key("Escape")
    s.gone(QUERY_TITLE)
    check(f"{label}: Escape closes the query dialog", True)


def ink_runs(img, rect):
    """The runs of columns with dark pixels in rect, left to right, as (first,
    last) pairs; the lowest dark row (a caption's accelerator underline,
    which joins its neighbours) is left out."""
    x0, y0, x1, y1 = rect
    rows = [y for y in range(y0, y1) if any(dark(img.at(x, y)) for x in range(x0, x1))]
    if not rows:
        return []
    ink = [x for x in range(x0, x1) if any(dark(img.at(x, y)) for y in range(rows[0], rows[-1]))]
    runs = []
    for x in ink:
        if runs and x == runs[-1][1] + 1:
            runs[-1][1] = x
        else:
            runs.append([x, x])
    return [tuple(r) for r in runs]


def scroll_bar(img, area):
    """The horizontal scroll bar lying in area: (middle row, track start, track
    end, box start, box end), or None. The arrow buttons are found by their
    black arrows, the box as what is not track between them."""
    x0, y0, x1, y1 = area
    for y in range(y0, y1):
        if sum(img.at(x, y) == TRACK for x in range(x0, x1, 4)) < 10:
            continue
        mid = y + 8
        arrows = [x for x in range(x0, x1) if img.at(x, mid) == (0, 0, 0)]
        if len(arrows) < 2:
            return None
        left, right = min(arrows) - 8 + 16, max(arrows) + 8 - 16
        box = [x for x in range(left + 1, right - 1) if img.at(x, mid) != TRACK]
        if not box:
            return None
        return mid, left, right, box[0], box[-1]
    return None


def lit_run(img, y, x0=0, x1=None):
    """The first run of highlight-coloured pixels along row y: (start, end) or None."""
    xs = [x for x in range(x0, x1 or img.width) if img.at(x, y) == HIGHLIGHT]
    return (xs[0], xs[-1]) if xs else None


def grid_lines(img, y):
    """Where the lines between a grid's data cells cross row y."""
    return [x for x in range(img.width) if img.at(x, y) == GRID_LINE]


def play_visual(session, label):
    """The visual layer in the main window: the menu bar by keyboard, a grid's
    scroll bar by mouse and keys, a column widened by its title line, a
    page tab taking the first key after a click."""
    s = session
    main = s.window(MAIN_TITLE, 20)

    # A lone Alt selects the menu bar: the first item lit; Right moves on;
    # Down drops that item's menu under it; Escape goes back to the bar and
    # Escape again leaves it.
    s.key("alt")
    first = s.wait(lambda: lit_run(s.image(main), MENU_BAR // 2, 0, 300), 30, "the bar's first item lit")
    check(f"{label}: a lone Alt lights the bar's first item", first[0] <= 2, str(first))
    s.key("Right")
    second = s.wait(lambda: (r := lit_run(s.image(main), MENU_BAR // 2, 0, 300)) and r[0] > first[1] and r, 5,
                    "the second item lit")
    check(f"{label}: Right lights the next item", second[0] > first[1], str(second))
    known = {w[0] for w in s.windows()}
    s.key("Down")
    menu = s.wait(lambda: next((w for w in s.windows() if w[0] not in known), None), 10, "the menu")
    check(f"{label}: Down drops the lit item's menu under it",
          abs(menu[2] - (main[2] + second[0])) <= 4 and 0 <= menu[3] - (main[3] + MENU_BAR) <= 4, str(menu))
    s.key("Escape")
    s.wait(lambda: all(w[0] != menu[0] for w in s.windows()), 30, "the menu to close")
    check(f"{label}: Escape closes the menu and the bar stays selected",
          lit_run(s.image(main), MENU_BAR // 2, 0, 300) == second)
    s.key("Escape")
    s.wait(lambda: lit_run(s.image(main), MENU_BAR // 2, 0, 300) is None, 30, "the bar to be left")
    check(f"{label}: Escape again leaves the bar", True)

    # The detail grid's columns are wider than the grid: a scroll bar under
    # it scrolls them by its arrow, its track, its box and by keys.
    img = s.image(main)
    area = (0, DETAIL_ROW, img.width, img.height - 40)
    bar = scroll_bar(img, area)
    if not check(f"{label}: a scroll bar shows under the detail grid", bar is not None):
        return
    mid, left, right, box0, box1 = bar
    cells = (left, DETAIL_ROW - 25, right, mid - 10)

    def moved(than):
        return s.wait(lambda: (b := scroll_bar(s.image(main), area)) and b[3] != than[3] and b, 30, "the box to move")
    s.click(main, right + 8, mid)
    after = moved(bar)
    # One column's step over the title row and one data row redraws a few
    # per cent of the area (an unscrolled grid: none).
    check(f"{label}: the right arrow scrolls the grid", after[3] > box0 and changed(img, s.image(main), cells) > 0.02,
          str(after))
    s.click(main, (after[4] + right) // 2, mid)
    paged = moved(after)
    check(f"{label}: the track beside the box scrolls a page", paged[3] > after[3], str(paged))
    grip = (paged[3] + paged[4]) // 2
    s.x("xdotool", "mousemove", "--sync", str(main[2] + grip), str(main[3] + mid), "mousedown", "1",
        "mousemove", "--sync", str(main[2] + grip - 40), str(main[3] + mid),
        "mousemove", "--sync", str(main[2] + left + 2), str(main[3] + mid), "sleep", "0.3", "mouseup", "1")
    back = moved(paged)
    # The cells follow once the box is let go: the first columns as before
    # any scrolling.
    s.wait(lambda: changed(img, s.image(main), cells) == 0, 10, "the cells to scroll back")
    check(f"{label}: the box dragged to the start scrolls the cells back", back[3] <= left + 2, str(back))
    s.click(main, left + 60, DETAIL_ROW + 4)
    s.key("End")
    end = moved(back)
    check(f"{label}: End in the grid scrolls to the last column and the box follows", end[4] >= right - 3, str(end))
    s.key("Home")
    moved(end)

    # In browse state the head pages are disabled, and a disabled container
    # takes no input for its controls, unchanged as they look: the
    # "检验方式" box drops no list.
    known = {w[0] for w in s.windows()}
    before = s.image(main)
    s.click(main, *METHOD_BUTTON)
    s.quiet()
    check(f"{label}: the browse state's method box drops no list",
          all(w[0] in known for w in s.windows())
          and changed(before, s.image(main), (100, 236, 200, 254)) == 0)

    # A page tab clicked takes the next key at once: Right shows the next page.
    s.click(main, *PAGE_TABS["检验信息"])
    s.key("Right")
    x, y = PAGE_TABS["取样信息"]
    tab = s.wait(lambda: (r := lit_run(s.image(main), y, x - 30, x + 30)) and r, 30, "the next page's tab lit")
    check(f"{label}: Right after a click on a page tab shows the next page", tab is not None, str(tab))

    # The browse list: dragging the title line right of a column widens it.
    s.click(main, *PAGE_TABS["信息浏览"])
    img = s.settled(main, lambda img: len(grid_lines(img, BROWSE_ROW)) > 9)
    lines = grid_lines(img, BROWSE_ROW)
    if not check(f"{label}: the browse list shows its columns", len(lines) > 9, str(lines)):
        return
    line = lines[8]
    s.x("xdotool", "mousemove", "--sync", str(main[2] + line), str(main[3] + BROWSE_TITLES), "mousedown", "1",
        "mousemove", "--sync", str(main[2] + line + 20), str(main[3] + BROWSE_TITLES),
        "mousemove", "--sync", str(main[2] + line + 50), str(main[3] + BROWSE_TITLES), "mouseup", "1")
    widened = s.wait(lambda: (n := grid_lines(s.image(main), BROWSE_ROW)) and line + 50 in n and n, 5,
                     "the column to widen")
    check(f"{label}: a dragged title line widens its column (the ninth of the list)",
          line not in widened and lines[:8] == widened[:8], str(widened[:10]))
    s.click(main, *PAGE_TABS["检验信息"])


# ---------------------------------------------------------------------------
# What a window of the platform does for the same calls: the desktop's
# clipboard, long lists and drop-down lists, menus dropped from the keyboard. Each case failed before the
# window did it.

def menu_lit_row(img):
    """The y of the first highlight-coloured row inside a menu window, or None."""
    for y in range(2, img.height - 2):
        if img.at(img.width // 2, y) == HIGHLIGHT:
            return y
    return None


def new_window(s, known, what, seconds=10):
    """The first viewable window not among known, once there is one."""
    return s.wait(lambda: next((w for w in s.windows() if w[0] not in known), None), seconds, what)


def closed(s, w, what, seconds=10):
    s.wait(lambda: all(x[0] != w[0] for x in s.windows()), seconds, what)


def bar_lit(s, main):
    """The lit run of the main window's menu bar, or None."""
    return lit_run(s.image(main), MENU_BAR // 2, 0, 300)


def soon(s, test, seconds=30):
    """test's value once it holds within seconds, else None."""
    try:
        return s.wait(test, seconds, "")
    except RuntimeError:
        return None


def clipboard_text(s):
    """The text on the display's clipboard, as another program pastes it."""
    r = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=s.env, capture_output=True, timeout=20)
    return r.stdout.decode("utf-8", "replace") if r.returncode == 0 else None


def play_platform(session, label):
    s = session
    main = s.window(MAIN_TITLE, 20)

    # The clipboard is the desktop's: text another program copied is pasted
    # by Ctrl+V (Chinese included), and what Ctrl+C copies there reaches
    # the other programs. In a new document's 备注 edit, given up after.
    browsing = s.image(main)
    state = (2, browsing.height - 17, 40, browsing.height - 3)  # the status panel's "浏览"/"新增"
    s.key("F5")
    s.wait(lambda: changed(browsing, s.image(main), state) > 0.02, 20, "the new document")
    owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard"], env=s.env, stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        owner.stdin.write("检验单 A1".encode("utf-8"))
        owner.stdin.close()
        s.wait(lambda: clipboard_text(s) == "检验单 A1", 60, "the other program's text on the clipboard")
        s.click(main, *REMARK_EDIT)
        s.key("ctrl+v", "End")
        s.x("xdotool", "type", "--delay", "60", "Z")
        s.key("ctrl+a", "ctrl+c")
        copied = s.wait(lambda: (t := clipboard_text(s)) != "检验单 A1" and t, 10, "the copy to reach the clipboard")
        check(f"{label}: Ctrl+V pastes another program's text and Ctrl+C gives it back to them", copied == "检验单 A1Z",
              repr(copied))
    finally:
        if owner.poll() is None:
            owner.kill()
        owner.wait()
    # The typed text has not reached the record yet: Escape gives the
    # document up without asking.
    s.key("Escape")
    s.wait(lambda: changed(browsing, s.image(main), state) == 0, 20, "the browse state again")

    # A combo box's list with more items than it shows has a scroll bar;
    # the wheel over the list and the bar's arrow scroll it. The field box
    # of the query dialog's advanced page.
    s.key("F6")
    query = s.window(QUERY_TITLE)
    s.settled(query, lambda img: img.share((img.width // 3, img.height // 6, img.width - 10, img.height * 3 // 4),
                                           lambda c: min(c) > 200) > 0.3)
    s.click(query, *ADVANCED_TAB)
    # The page's field list box holds more fields than fit: its scroll bar
    # shows and its down arrow scrolls it.
    x0, y0, x1, y1 = FIELD_LIST
    bar, items = (x1 - 17, y0, x1 - 1, y1), (x0, y0, x1 - 19, y1)
    img = s.settled(query, lambda img: img.share(bar, lambda c: c == TRACK) > 0.2)
    check(f"{label}: a list box with more items than fit has a scroll bar", img.share(bar, lambda c: c == TRACK) > 0.2)
    s.click(query, x1 - 9, y1 - 9)
    scrolled = soon(s, lambda: (i := s.image(query)) and changed(img, i, items) > 0.03 and i)
    check(f"{label}: the list box's down arrow scrolls it, choosing nothing",
          scrolled is not None and scrolled.share(items, lambda c: c == HIGHLIGHT) == 0)
    known = {w[0] for w in s.windows()}
    s.click(query, *FIELD_BUTTON)
    drop = s.popup(known)
    # Shown again for another box, the list must come above the dialog
    # (without a window manager nothing else raises it).
    order = [w[0] for w in s.windows()]
    check(f"{label}: a list dropped again lies above its dialog", order.index(drop[0]) < order.index(query[0]),
          str(order))
    bar = (drop[4] - 17, 1, drop[4] - 1, drop[5] - 1)
    items = (1, 1, drop[4] - 18, drop[5] - 1)
    first = soon(s, lambda: (i := s.image(drop)) and i.share(bar, lambda c: c == TRACK) > 0.2 and i)
    if not check(f"{label}: a long drop-down list has a scroll bar", first is not None, str(drop)):
        first = s.image(drop)
    s.x("xdotool", "mousemove", "--sync", str(drop[2] + 40), str(drop[3] + 40), "click", "5")
    wheeled = s.wait(lambda: (i := s.image(drop)) and changed(first, i, items) > 0.05 and i, 30, "the list to scroll")
    check(f"{label}: the wheel over the list scrolls it and its box moves", changed(first, wheeled, bar) > 0.02)
    s.click(drop, first.width - 9, first.height - 8)
    s.wait(lambda: changed(wheeled, s.image(drop), items) > 0.05, 30, "the list to scroll by the arrow")
    check(f"{label}: the bar's down arrow scrolls the list", True)
    # The first Escape belongs to the dropped list, the second to the dialog.
    s.key("Escape")
    s.wait(lambda: all(w[0] != drop[0] for w in s.windows()), 30, "the list to close")
    s.key("Escape")
    s.gone(QUERY_TITLE)

    # A menu dropped from the keyboard has its first item lit, so that
    # Enter chooses it; its bar item stays lit while it is down; Right
    # drops the next bar item's menu instead.
    known = {w[0] for w in s.windows()}
    s.key("alt+d")
    menu = new_window(s, known, "the menu")
    lit = s.wait(lambda: menu_lit_row(s.image(menu)), 30, "an item of the menu lit")
    check(f"{label}: Alt+D drops its menu with the first item lit", lit is not None and lit <= 6, str(lit))
    first = bar_lit(s, main)
    check(f"{label}: the bar item stays lit while its menu is down", first is not None and first[0] <= 2, str(first))
    s.key("Right")
    closed(s, menu, "the first menu to close")
    nxt = new_window(s, known, "the next menu")
    second = s.wait(lambda: (r := bar_lit(s, main)) and r[0] > first[1] and r, 30, "the next bar item lit")
    check(f"{label}: Right in a dropped menu drops the next bar item's menu under it, its first item lit",
          abs(nxt[2] - (main[2] + second[0])) <= 4 and menu_lit_row(s.image(nxt)) is not None, str((nxt, second)))
    s.key("Escape")
    closed(s, nxt, "the menu to close")
    check(f"{label}: Escape from that menu leaves its bar item selected", bar_lit(s, main) == second)
    s.key("Escape")
    s.wait(lambda: bar_lit(s, main) is None, 30, "the bar to be left")

    # Last: Alt+X and Enter choose the menu's first item, "退出": the program ends.
    known = {w[0] for w in s.windows()}
    s.key("alt+x")
    menu = new_window(s, known, "the 退出 menu")
    s.wait(lambda: menu_lit_row(s.image(menu)), 10, "its item lit")
    s.key("Return")
    try:
        rc = s.app.wait(90)
    except subprocess.TimeoutExpired:
        rc = None
    check(f"{label}: Alt+X and Enter choose 退出 and the program ends", rc == 0, str(rc))


def main():
    launcher, code = suite_launcher(sys.argv[1:], __doc__, ("xdotool", "xwininfo", "xprop", "xdpyinfo", "xclip"),
                                    "the real-window suite cannot run")
    if not launcher:
        return code
    wms = [None] + (["openbox"] if shutil.which("openbox") else [])
    if len(wms) == 1:
        print("FAIL: openbox is missing (scripts/deps.sh installs it)")
        failures.append("window manager")
    # Each session on an X server of its own, the sessions side by side.
    runs = [(wm, socket) for wm in wms for socket in (False, True)]

    def session(wm, socket):
        play_in_session(lambda s, label: [part(s, label) for part in (play, play_visual, play_platform)],
                        launcher, wm, socket)

    return play_side_by_side(session, runs)


if __name__ == "__main__":
    sys.exit(main())
