#include "platform/display/LiveWindows_p.h"

#include "platform/display/Display.h"
#include "platform/display/RasterCanvas_p.h"
#include "platform/rtl/ScopeGuards.h"

#include "platform/ui/core/Application.h"
#include "platform/ui/core/Backend.h"
#include "platform/ui/core/Clipbrd.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/core/Screen.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/InterfaceCodePage.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QStyleHints>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace {

// Virtual keys the layer has no names for.
enum : WORD {
    VK_CLEAR_ = 0x0C,
    VK_CAPITAL_ = 0x14,
    VK_SNAPSHOT_ = 0x2C,
    VK_LWIN_ = 0x5B,
    VK_RWIN_ = 0x5C,
    VK_APPS_ = 0x5D,
    VK_NUMPAD0_ = 0x60,
    VK_MULTIPLY_ = 0x6A,
    VK_ADD_ = 0x6B,
    VK_SUBTRACT_ = 0x6D,
    VK_DECIMAL_ = 0x6E,
    VK_DIVIDE_ = 0x6F,
    VK_NUMLOCK_ = 0x90,
    VK_SCROLL_ = 0x91,
    VK_OEM_1_ = 0xBA,      // ;:
    VK_OEM_PLUS_ = 0xBB,   // =+
    VK_OEM_COMMA_ = 0xBC,  // ,<
    VK_OEM_MINUS_ = 0xBD,  // -_
    VK_OEM_PERIOD_ = 0xBE, // .>
    VK_OEM_2_ = 0xBF,      // /?
    VK_OEM_3_ = 0xC0,      // `~
    VK_OEM_4_ = 0xDB,      // [{
    VK_OEM_5_ = 0xDC,      // \|
    VK_OEM_6_ = 0xDD,      // ]}
    VK_OEM_7_ = 0xDE,      // '"
};

// Qt's own bound for a window's maximum size (no maximum).
constexpr int MaxWindowSize = (1 << 24) - 1;

Qt::CursorShape CursorShapeOf(int cursor)
{
    switch (cursor) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait: return Qt::WaitCursor;
    case crAppStart: return Qt::BusyCursor;
    case crDrag:
    case crMultiDrag: return Qt::DragMoveCursor;
    case crNoDrop:
    case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
    }
}

TMouseButton MouseButtonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return mbLeft;
    }
}

WideString ToWide(const QString& text)
{
    return WideString(text.toStdU16String());
}

// The display's Unicode and the program's texts meet here, both ways, in
// the interface's code page: typed and pasted text, copied text, titles.
AnsiString FromDisplay(const QString& text)
{
    return WideToAnsi(ToWide(text), InterfaceCodePage().AnsiCodePage());
}

QString ToDisplay(const AnsiString& text)
{
    return ToQString(AnsiToWide(text, InterfaceCodePage().AnsiCodePage()));
}


// A window of the layer's own that is no form: a combo box's dropped list
// or a hint. It floats above the form windows, never takes the focus (the
// keys stay with the form), and is painted by its owner.
class TLivePopup final : public QRasterWindow {
public:
    using TPainter = std::function<void(TBitmap*)>;
    using TClick = std::function<void(int x, int y)>;
    // A press: true when it was taken (no click follows its release).
    using TPress = std::function<bool(int x, int y)>;
    using TWheel = std::function<void(int delta)>;

    TLivePopup() { setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus); }

    // Shows the popup at the screen rectangle (or moves it there) and
    // paints it afresh.
    void Present(QWindow* owner, const QRect& at, TPainter paint, TClick click = {}, TPress press = {},
        TWheel wheel = {})
    {
        // Owned by the form's window, so that a modal form's popups take
        // the mouse.
        if (owner && transientParent() != owner)
            setTransientParent(owner);
        m_paint = std::move(paint);
        m_click = std::move(click);
        m_press = std::move(press);
        m_wheel = std::move(wheel);
        if (geometry() != at)
            setGeometry(at);
        m_dirty = true;
        if (!isVisible())
            setVisible(true);
        else
            update();
        Raise();
    }

    // Above every form window: without a window manager nothing else keeps
    // a popup over the dialog it drops from once that dialog is raised.
    void Raise()
    {
        if (isVisible() && QGuiApplication::platformName() != QStringLiteral("offscreen"))
            raise();
    }

    void Withdraw()
    {
        m_paint = {};
        m_click = {};
        m_press = {};
        m_wheel = {};
        if (isVisible())
            setVisible(false);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_dirty && m_paint) {
            m_dirty = false;
            m_picture->SetSize(width(), height());
            m_paint(m_picture.get());
        }
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(0, 0), size()), Qt::white);
        if (m_picture->Width() > 0 && m_picture->Height() > 0)
            painter.drawImage(0, 0,
                QImage(reinterpret_cast<const uchar*>(m_picture->Data()), m_picture->Width(), m_picture->Height(),
                    m_picture->Width() * 4, QImage::Format_ARGB32_Premultiplied));
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        e->accept();
        QPoint p = e->position().toPoint();
        TPress press = m_press;
        m_pressTaken = press && press(p.x(), p.y());
    }

    void mouseReleaseEvent(QMouseEvent* e) override
    {
        e->accept();
        if (std::exchange(m_pressTaken, false))
            return;
        if (TClick click = m_click) {
            QPoint p = e->position().toPoint();
            click(p.x(), p.y());
        }
    }

    void wheelEvent(QWheelEvent* e) override
    {
        e->accept();
        if (TWheel wheel = m_wheel; wheel && e->angleDelta().y() != 0)
            wheel(e->angleDelta().y());
    }

private:
    TOwned<TBitmap> m_picture = MakeOwned<TBitmap>();
    TPainter m_paint;
    TClick m_click;
    TPress m_press;
    TWheel m_wheel;
    bool m_dirty = true;
    bool m_pressTaken = false;
};

// The part of the screen a popup of this size fits in below the rectangle
// (above it where the screen ends there), as the platform places a list.
QRect PlaceBelow(const QRect& owner, QSize size)
{
    QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    QRect r(QPoint(owner.left(), owner.bottom() + 1), size);
    if (!screen.isEmpty()) {
        if (r.bottom() > screen.bottom() && owner.top() - size.height() >= screen.top())
            r.moveBottom(owner.top() - 1);
        if (r.right() > screen.right())
            r.moveRight(screen.right());
        if (r.left() < screen.left())
            r.moveLeft(screen.left());
    }
    return r;
}

QRect ScreenRectOf(const TControl* c)
{
    TPoint at = c->ClientToScreen({0, 0});
    return QRect(at.X, at.Y, c->Width(), c->Height());
}

// The hint part of a control's Hint: the text before a '|'.
AnsiString ShortHint(const AnsiString& hint)
{
    int bar = hint.Pos("|");
    return bar > 0 ? hint.SubString(1, bar - 1) : hint;
}

// True when the control shows its hint: its ShowHint, the application's,
// and a hint to show.
bool ShowsHint(const TControl* c)
{
    return c && Application && Application->ShowHint() && c->ShowHint() && !ShortHint(c->Hint()).IsEmpty();
}

// The desktop's clipboard, shared with the other programs on the display,
// as the layer's clipboard while real windows are up. Its lines end in LF,
// the layer's in CR LF.
class TDesktopClipboard final : public TClipboardBackend {
public:
    bool Text(AnsiString& text) override
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
        if (!data || !data->hasText())
            return false;
        QString lines = data->text();
        lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        text = FromDisplay(lines);
        return true;
    }

    void SetText(const AnsiString& text) override
    {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(ToDisplay(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }

    void Clear() override
    {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->clear();
    }
};

TDesktopClipboard g_desktopClipboard;

class TLiveWindow;

// The window back end: one TLiveWindow per shown top-level form.
class TLiveWindows final : public TWindowBackend {
public:
    void FormShown(TCustomForm* form) override;
    void FormHidden(TCustomForm* form) override;
    void FormDestroying(TCustomForm* form) override;
    void FormInvalidated(TCustomForm* form) override;
    void FormChanged(TCustomForm* form) override;
    void FormActivated(TCustomForm* form) override;
    void CursorChanged(int cursor) override;
    bool Interactive() const override { return true; }
    bool ProcessEvents(bool wait) override;
    void StartTimer(TControl* control, unsigned id, int milliseconds) override;
    void StopTimer(TControl* control, unsigned id) override;

    TLiveWindow* Find(const TCustomForm* form) const;
    // Keeps the first failure of a handler run by Qt; ProcessEvents raises it
    // once Qt's event handling is done (nothing may unwind through Qt).
    void Keep(std::exception_ptr failure);
    // Reports a failure of painting through the application, as a window
    // procedure would, once no paint is running.
    void KeepPaintFailure(std::exception_ptr failure);
    void CloseAll();

    // After the form was painted: the list of its dropped combo box shows
    // under the box, or goes.
    void SyncDropList(TCustomForm* form);
    // A press on the form at the client point: a list dropped from another
    // control of it closes, as a click beside the list does.
    void PressedOn(TCustomForm* form, QPoint at);
    // The mouse moved over the form: the hint of the control under it shows
    // after the application's pause.
    void MouseMoved(TCustomForm* form);
    // A key, a press or the mouse leaving takes the hint away.
    void HideHint();
    void MouseLeft()
    {
        HideHint();
        m_hintControl = nullptr;
    }

private:
    void Withdraw(TCustomForm* form);
    void ShowHint();
    template<typename F>
    void Run(F&& f)
    {
        try {
            f();
        } catch (...) {
            Keep(std::current_exception());
        }
    }

    // Deletes the windows of freed forms whose handlers have returned.
    void Bury();
    void RaisePending();

    std::map<const TCustomForm*, TLiveWindow*> m_windows;
    std::vector<TLiveWindow*> m_dead;
    std::exception_ptr m_failure;
    std::exception_ptr m_paintFailure;
    int m_cursor = crDefault;
    // One dropped list and one hint at a time, as on the platform.
    TLivePopup* m_dropList = nullptr;
    TCustomComboBox* m_dropBox = nullptr;
    TLivePopup* m_hint = nullptr;
    TControl* m_hintControl = nullptr;
    bool m_hintShown = false;
    QTimer* m_hintTimer = nullptr;
    // The controls' timers, kept stopped for their next start once used;
    // they live as long as the program, as children of one owner.
    std::map<std::pair<TControl*, unsigned>, QTimer*> m_timers;
    QObject* m_timerOwner = nullptr;
};

TLiveWindows& Backend()
{
    static TLiveWindows backend;
    return backend;
}

bool g_enabled = false;

// The height of the form's menu bar, which its window shows above the
// client area (the frame's part that the window manager does not draw);
// 0 without a main menu with a visible item.
constexpr int MenuBarHeight = 19;

TMainMenu* BarMenuOf(const TCustomForm* f)
{
    TMainMenu* menu = f->Menu();
    if (!menu)
        return nullptr;
    for (int i = 0; i < menu->Items()->Count(); ++i)
        if (menu->Items()->Items(i)->Visible())
            return menu;
    return nullptr;
}

int BarOf(const TCustomForm* f) { return BarMenuOf(f) ? MenuBarHeight : 0; }

// The real window of one form. Its contents are the form's client area; the
// window manager draws the frame and the caption (the form's caption is the
// window's title), so the window's geometry is the form's client rectangle
// on the screen.
class TLiveWindow final : public QRasterWindow {
public:
    explicit TLiveWindow(TCustomForm* form) : m_form(form) {}

    TCustomForm* Form() const { return m_form; }
    void Detach() { m_form = nullptr; }
    bool Busy() const { return m_busy > 0; }

    void Invalidate()
    {
        // A control that settles its layout while it is painted asks for a
        // repaint of what that very paint draws: asking again would paint
        // the window over and over while nothing changes.
        if (m_painting)
            return;
        m_dirty = true;
        update();
    }

    // Takes over the form's caption, border, geometry and state.
    void Sync()
    {
        TCustomForm* f = m_form;
        setTitle(ToDisplay(f->Caption()));
        Qt::WindowFlags flags = FlagsOf(f);
        if (flags != this->flags())
            setFlags(flags);
        TRect client = f->ClientRect();
        TPoint origin = f->ClientOrigin();
        m_bar = BarOf(f);
        QRect wanted(origin.X, origin.Y - m_bar, std::max(client.Width(), 1), std::max(client.Height(), 1) + m_bar);
        bool fixed = f->BorderStyle() != bsSizeable && f->BorderStyle() != bsSizeToolWin && f->BorderStyle() != bsNone;
        setMinimumSize(fixed ? wanted.size() : QSize(1, 1));
        setMaximumSize(fixed ? wanted.size() : QSize(MaxWindowSize, MaxWindowSize));
        if (wanted != geometry()) {
            Remember(m_sentSizes, wanted.size());
            Remember(m_sentPositions, wanted.topLeft());
            setGeometry(wanted);
        }
        switch (f->WindowState()) {
        case wsMinimized: setWindowStates(Qt::WindowMinimized); break;
        case wsMaximized: setWindowStates(Qt::WindowMaximized); break;
        default: setWindowStates(Qt::WindowNoState); break;
        }
    }

protected:
    bool event(QEvent* e) override
    {
        TRestore busy(m_busy, m_busy + 1);
        switch (e->type()) {
        case QEvent::InputMethodQuery: {
            auto* query = static_cast<QInputMethodQueryEvent*>(e);
            if (query->queries() & Qt::ImEnabled)
                query->setValue(Qt::ImEnabled, true);
            if (query->queries() & Qt::ImCursorRectangle)
                query->setValue(Qt::ImCursorRectangle, FocusRectangle());
            query->accept();
            return true;
        }
        case QEvent::InputMethod: {
            // The committed text of an input method is typed in the system
            // code page: a Chinese character comes as its two bytes.
            auto* im = static_cast<QInputMethodEvent*>(e);
            if (!im->commitString().isEmpty()) {
                WideString text = ToWide(im->commitString());
                Deliver([&] { WindowInput::Text(m_form, text); });
            }
            im->accept();
            return true;
        }
        case QEvent::Leave:
            // The controls the mouse was over stop being lit.
            Backend().MouseLeft();
            Deliver([&] { WindowInput::MouseLeave(m_form); });
            return QRasterWindow::event(e);
        case QEvent::MouseButtonDblClick:
            // Told apart from the second press by mousePressEvent, as the
            // platform does.
            e->accept();
            return true;
        default:
            return QRasterWindow::event(e);
        }
    }

    void paintEvent(QPaintEvent*) override
    {
        if (m_dirty && Alive()) {
            m_dirty = false;
            TRestore painting(m_painting, true);
            try {
                RenderClientArea(m_form, m_picture.get());
                Backend().SyncDropList(m_form);
            } catch (...) {
                Backend().KeepPaintFailure(std::current_exception());
            }
        }
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(0, 0), size()), QColor(212, 208, 200));
        if (m_bar > 0 && Alive()) {
            if (TMainMenu* menu = BarMenuOf(m_form)) {
                m_barPicture->SetSize(width(), m_bar);
                try {
                    menu->PaintBar(m_barPicture->Canvas(), Rect(0, 0, width(), m_bar),
                        m_barOpen ? m_barOpen : m_barSelected);
                } catch (...) {
                    Backend().KeepPaintFailure(std::current_exception());
                }
                DrawPicture(painter, 0, m_barPicture.get());
            }
        }
        DrawPicture(painter, m_bar, m_picture.get());
    }

    static void DrawPicture(QPainter& painter, int top, TBitmap* picture)
    {
        if (picture->Width() > 0 && picture->Height() > 0)
            painter.drawImage(0, top,
                QImage(reinterpret_cast<const uchar*>(picture->Data()), picture->Width(), picture->Height(),
                    picture->Width() * 4, QImage::Format_ARGB32_Premultiplied));
    }

    void keyPressEvent(QKeyEvent* e) override
    {
        TShiftState shift = detail::ShiftStateOf(e->modifiers());
        WORD key = detail::VirtualKeyOf(e->key(), e->modifiers());
        QString text = e->text();
        Backend().HideHint();
        // Alt pressed and let go alone selects the bar; any other key on the
        // way makes it a modifier.
        if (!e->isAutoRepeat())
            m_altAlone = e->key() == Qt::Key_Alt;
        if (m_barSelected && BarKey(key))
            return e->accept();
        if (shift.Contains(ssAlt) && !shift.Contains(ssCtrl) && OpenBarByKey(key))
            return e->accept();
        Deliver([&] {
            if (key && WindowInput::KeyDown(m_form, key, shift))
                return;
            // F10 selects the bar unless a menu item has it as its shortcut.
            if (key == VK_F10 && shift == TShiftState{} && Alive()) {
                SelectBar(0);
                return;
            }
            // The characters the key typed follow, in the interface's code
            // page.
            AnsiString bytes = FromDisplay(text);
            for (int i = 1; i <= bytes.Length() && Alive(); ++i)
                WindowInput::KeyPress(m_form, bytes[i], shift);
        });
        e->accept();
    }

    void keyReleaseEvent(QKeyEvent* e) override
    {
        // A held key repeats its press only, as on the platform.
        WORD key = detail::VirtualKeyOf(e->key(), e->modifiers());
        if (key && !e->isAutoRepeat()) {
            TShiftState shift = detail::ShiftStateOf(e->modifiers());
            Deliver([&] { WindowInput::KeyUp(m_form, key, shift); });
            if (e->key() == Qt::Key_Alt && m_altAlone && Alive()) {
                m_altAlone = false;
                if (m_barSelected)
                    LeaveBar();
                else
                    SelectBar(0);
            }
        }
        e->accept();
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        QPoint p = e->position().toPoint() - QPoint(0, m_bar);
        // A press beside a shown menu (on the bar too) only closes it.
        bool dismissed = false;
        Deliver([&] { dismissed = DismissMenusFor(m_form); });
        if (dismissed)
            return e->accept();
        m_altAlone = false;
        LeaveBar();
        if (p.y() < 0) {
            Backend().HideHint();
            if (e->button() == Qt::LeftButton)
                OpenBarAt(p.x());
            return e->accept();
        }
        TMouseButton button = MouseButtonOf(e->button());
        TShiftState shift = detail::ShiftStateOf(e->modifiers(), e->buttons());
        // A second press soon after the first and near it is the double
        // click; a third starts over.
        QStyleHints* hints = QGuiApplication::styleHints();
        bool isDouble = !m_lastWasDouble && m_lastButton == e->button()
            && e->timestamp() - m_lastPressTime <= static_cast<quint64>(hints->mouseDoubleClickInterval())
            && (p - m_lastPressAt).manhattanLength() <= hints->mouseDoubleClickDistance();
        m_lastButton = e->button();
        m_lastPressTime = e->timestamp();
        m_lastPressAt = p;
        m_lastWasDouble = isDouble;
        Backend().HideHint();
        if (Alive())
            Backend().PressedOn(m_form, p);
        if (isDouble)
            Deliver([&] { WindowInput::DblClick(m_form, button, shift + TShiftState{ssDouble}, p.x(), p.y()); });
        else
            Deliver([&] { WindowInput::MouseDown(m_form, button, shift, p.x(), p.y()); });
        e->accept();
    }

    void mouseReleaseEvent(QMouseEvent* e) override
    {
        QPoint p = e->position().toPoint() - QPoint(0, m_bar);
        TShiftState shift = detail::ShiftStateOf(e->modifiers(), e->buttons());
        Deliver([&] { WindowInput::MouseUp(m_form, MouseButtonOf(e->button()), shift, p.x(), p.y()); });
        e->accept();
    }

    void mouseMoveEvent(QMouseEvent* e) override
    {
        QPoint p = e->position().toPoint() - QPoint(0, m_bar);
        TShiftState shift = detail::ShiftStateOf(e->modifiers(), e->buttons());
        Deliver([&] { WindowInput::MouseMove(m_form, shift, p.x(), p.y()); });
        if (Alive())
            Backend().MouseMoved(m_form);
        e->accept();
    }

    void wheelEvent(QWheelEvent* e) override
    {
        // Qt counts the turn as the platform does: 120 per notch, positive
        // away from the user. A sideways turn has no message here.
        int delta = e->angleDelta().y();
        if (delta != 0) {
            QPoint p = e->position().toPoint() - QPoint(0, m_bar);
            TShiftState shift = detail::ShiftStateOf(e->modifiers(), e->buttons());
            Deliver([&] { WindowInput::MouseWheel(m_form, delta, shift, {p.x(), p.y()}); });
        }
        e->accept();
    }

    void closeEvent(QCloseEvent* e) override
    {
        // The form decides: its close query and close action run, and a
        // hidden or freed form takes its window away.
        e->ignore();
        Deliver([&] { WindowInput::CloseRequest(m_form); });
    }

    void focusOutEvent(QFocusEvent*) override
    {
        m_altAlone = false;
        LeaveBar();
    }

    void focusInEvent(QFocusEvent*) override
    {
        Deliver([&] {
            if (!m_form->Active())
                WindowInput::Activate(m_form);
        });
    }

    void resizeEvent(QResizeEvent* e) override
    {
        QSize size = e->size();
        m_dirty = true;
        if (!m_form || IsEcho(m_sentSizes, size))
            return;
        int height = std::max(size.height() - m_bar, 1);
        Deliver([&] {
            TRect client = m_form->ClientRect();
            if (client.Width() != size.width() || client.Height() != height)
                WindowInput::Resize(m_form, size.width(), height);
        });
    }

    void moveEvent(QMoveEvent* e) override
    {
        QPoint at = e->pos();
        if (!m_form || IsEcho(m_sentPositions, at))
            return;
        // The window manager moved the window: the form follows, so its
        // client and screen coordinates stay true.
        Deliver([&] { WindowInput::Move(m_form, at.x(), at.y() + m_bar); });
    }

private:
    static Qt::WindowFlags FlagsOf(const TCustomForm* f)
    {
        Qt::WindowFlags flags;
        switch (f->BorderStyle()) {
        case bsNone: flags = Qt::Window | Qt::FramelessWindowHint; break;
        case bsDialog: flags = Qt::Dialog; break;
        case bsToolWindow:
        case bsSizeToolWin: flags = Qt::Tool; break;
        default: flags = Qt::Window; break;
        }
        if (f->BorderStyle() != bsNone) {
            flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
            TBorderIcons icons = f->BorderIcons();
            if (icons.Contains(biSystemMenu))
                flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (icons.Contains(biSystemMenu) && icons.Contains(biMinimize) && f->BorderStyle() != bsDialog)
                flags |= Qt::WindowMinimizeButtonHint;
            if (icons.Contains(biSystemMenu) && icons.Contains(biMaximize) && f->BorderStyle() != bsDialog)
                flags |= Qt::WindowMaximizeButtonHint;
        }
        if (f->FormStyle() == fsStayOnTop)
            flags |= Qt::WindowStaysOnTopHint;
        return flags;
    }

    bool Alive() const { return m_form && IsLiveComponent(m_form); }

    // Runs a piece of the layer's input handling; what escapes it is kept
    // for ProcessEvents, since it must not unwind through Qt.
    template<typename F>
    void Deliver(F&& f)
    {
        if (!Alive())
            return;
        try {
            f();
        } catch (...) {
            Backend().Keep(std::current_exception());
        }
    }

    template<typename T>
    static void Remember(std::deque<T>& sent, const T& value)
    {
        sent.push_back(value);
        if (sent.size() > 4)
            sent.pop_front();
    }

    // True for a geometry change that only reports what Sync asked for; that
    // request and the ones before it are answered then.
    template<typename T>
    static bool IsEcho(std::deque<T>& sent, const T& value)
    {
        auto it = std::find(sent.begin(), sent.end(), value);
        if (it == sent.end())
            return false;
        sent.erase(sent.begin(), it + 1);
        return true;
    }

    // Where the input method shows its candidates: under the focused control.
    QRect FocusRectangle() const
    {
        if (!Alive())
            return {};
        TWinControl* c = m_form->FocusedControl();
        if (!c || c == m_form)
            return {};
        TPoint at = c->ClientOrigin();
        TPoint origin = m_form->ClientOrigin();
        return QRect(at.X - origin.X, at.Y - origin.Y + m_bar, c->Width(), c->Height());
    }

    // The bar's items where the bar lies in the window.
    std::vector<std::pair<TMenuItem*, TRect>> BarItems(TMainMenu* menu)
    {
        m_barPicture->SetSize(std::max(width(), 1), std::max(m_bar, 1));
        return menu->BarItems(m_barPicture->Canvas(), Rect(0, 0, width(), m_bar));
    }

    // Drops the menu of the bar item at index (of the shown ones) below it,
    // as the platform's bar does: the item stays lit while its menu is
    // down, and Left or Right in the menu drop the neighbour's instead.
    // Answers how the last menu was left and the index of its item.
    std::pair<TBarMenuExit, int> DropBarMenu(TMainMenu* menu, int index, TMenuInput input)
    {
        TBarMenuExit exit = TBarMenuExit::Left;
        for (;;) {
            auto items = BarItems(menu);
            if (items.empty())
                return {TBarMenuExit::Left, index};
            int n = static_cast<int>(items.size());
            index = ((index % n) + n) % n;
            const auto& [item, at] = items[static_cast<std::size_t>(index)];
            TPoint origin = m_form->ClientOrigin();
            m_barOpen = item;
            update();
            Deliver([&] { exit = menu->OpenBarItem(item, origin.X + at.Left, origin.Y, input); });
            m_barOpen = nullptr;
            if (!Alive())
                return {TBarMenuExit::Chosen, index};
            update();
            if (exit != TBarMenuExit::Previous && exit != TBarMenuExit::Next)
                return {exit, index};
            index += exit == TBarMenuExit::Next ? 1 : -1;
            input = TMenuInput::Keyboard;
        }
    }

    // Drops the item's menu from the keyboard: left without a choice, the
    // bar stays selected at the item whose menu was down last.
    void DropBarMenuByKey(TMainMenu* menu, int index)
    {
        SelectBar(index);
        auto [exit, last] = DropBarMenu(menu, index, TMenuInput::Keyboard);
        LeftBarMenu(exit, last);
    }

    // After a menu of the bar closed: left by Escape, the bar stays
    // selected at the item whose menu was down last (a second Escape leaves
    // it); chosen from or closed by a press beside it, the bar is left.
    void LeftBarMenu(TBarMenuExit exit, int last)
    {
        if (exit == TBarMenuExit::Chosen || exit == TBarMenuExit::Dismissed)
            LeaveBar();
        else if (Alive())
            SelectBar(last);
    }

    // The bar selected from the keyboard: its item at index (of the shown
    // ones) is lit and the keys work the bar until it is left.
    void SelectBar(int index)
    {
        TMainMenu* menu = Alive() ? BarMenuOf(m_form) : nullptr;
        if (!menu)
            return;
        auto items = BarItems(menu);
        if (items.empty())
            return;
        int n = static_cast<int>(items.size());
        m_barSelected = items[static_cast<std::size_t>(((index % n) + n) % n)].first;
        update();
    }

    void LeaveBar()
    {
        if (!m_barSelected)
            return;
        m_barSelected = nullptr;
        update();
    }

    // A key while the bar is selected: Left and Right move along it, Down,
    // Up or Enter drop the lit item's menu (left by Escape, the bar stays
    // selected), its letter drops that item's, Escape or F10 leave.
    bool BarKey(WORD key)
    {
        TMainMenu* menu = Alive() ? BarMenuOf(m_form) : nullptr;
        if (!menu) {
            m_barSelected = nullptr;
            return false;
        }
        auto items = BarItems(menu);
        int at = -1;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].first == m_barSelected)
                at = static_cast<int>(i);
        if (at < 0) {
            LeaveBar();
            return false;
        }
        // The dropped menu takes the focus from the window, which leaves the
        // bar; a menu left without a choice selects its item again.
        auto open = [&](std::size_t i) { DropBarMenuByKey(menu, static_cast<int>(i)); };
        switch (key) {
        case VK_LEFT: SelectBar(at - 1); return true;
        case VK_RIGHT: SelectBar(at + 1); return true;
        case VK_DOWN:
        case VK_UP:
        case VK_RETURN: open(static_cast<std::size_t>(at)); return true;
        case VK_ESCAPE:
        case VK_F10: LeaveBar(); return true;
        default: break;
        }
        // A letter or digit drops the menu of the item it is the accelerator
        // of (and does nothing without one); so do the modifiers alone. Any
        // other key gives the keys back: the bar is left and the key serves
        // the form (F5 adds, as without the bar).
        bool character = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
        if (character) {
            for (std::size_t i = 0; i < items.size(); ++i)
                if (items[i].first->Enabled() && IsAccel(key, items[i].first->Caption().c_str())) {
                    open(i);
                    return true;
                }
            return true;
        }
        if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU)
            return true;
        LeaveBar();
        return false;
    }

    void OpenBarAt(int x)
    {
        TMainMenu* menu = Alive() ? BarMenuOf(m_form) : nullptr;
        if (!menu)
            return;
        auto items = BarItems(menu);
        for (std::size_t i = 0; i < items.size(); ++i)
            if (x >= items[i].second.Left && x < items[i].second.Right) {
                auto [exit, last] = DropBarMenu(menu, static_cast<int>(i), TMenuInput::Mouse);
                LeftBarMenu(exit, last);
                return;
            }
    }

    // Alt and an item's accelerator opens that item of the bar.
    bool OpenBarByKey(WORD key)
    {
        TMainMenu* menu = Alive() ? BarMenuOf(m_form) : nullptr;
        if (!menu || !((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')))
            return false;
        auto items = BarItems(menu);
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].first->Enabled() && IsAccel(key, items[i].first->Caption().c_str())) {
                DropBarMenuByKey(menu, static_cast<int>(i));
                return true;
            }
        return false;
    }

    TCustomForm* m_form;
    TOwned<TBitmap> m_picture = MakeOwned<TBitmap>();
    TOwned<TBitmap> m_barPicture = MakeOwned<TBitmap>();
    int m_bar = 0;
    // The bar item the keyboard selected (F10, Alt alone); nullptr when the
    // keys go to the form.
    TMenuItem* m_barSelected = nullptr;
    // The bar item whose menu is down (lit while it is).
    TMenuItem* m_barOpen = nullptr;
    bool m_altAlone = false; // Alt is down and no other key came since
    bool m_dirty = true;
    bool m_painting = false;
    int m_busy = 0;
    // Sizes and positions asked of the window system, not yet reported back.
    std::deque<QSize> m_sentSizes;
    std::deque<QPoint> m_sentPositions;
    Qt::MouseButton m_lastButton = Qt::NoButton;
    quint64 m_lastPressTime = 0;
    QPoint m_lastPressAt;
    bool m_lastWasDouble = false;
};

TLiveWindow* TLiveWindows::Find(const TCustomForm* form) const
{
    auto it = m_windows.find(form);
    return it == m_windows.end() ? nullptr : it->second;
}

void TLiveWindows::FormShown(TCustomForm* form)
{
    TLiveWindow* w = Find(form);
    if (!w) {
        w = new TLiveWindow(form);
        m_windows[form] = w;
        w->setCursor(QCursor(CursorShapeOf(m_cursor)));
    }
    w->Sync();
    if (form->FormState().Contains(fsModal)) {
        // A menu's loop is modal in the layer only: the window system lets
        // a press beside it reach the other windows, which closes it.
        w->setModality(dynamic_cast<TPopupMenuWindow*>(form) ? Qt::NonModal : Qt::ApplicationModal);
        // A dialog stays above the form it was opened from.
        std::vector<TCustomForm*> shown = ShownForms();
        for (auto it = shown.rbegin(); it != shown.rend(); ++it)
            if (*it != form)
                if (TLiveWindow* parent = Find(*it)) {
                    w->setTransientParent(parent);
                    break;
                }
    } else {
        w->setModality(Qt::NonModal);
    }
    w->Invalidate();
    w->setVisible(true);
    if (form->Active())
        FormActivated(form);
}

void TLiveWindows::FormHidden(TCustomForm* form)
{
    Withdraw(form);
    if (TLiveWindow* w = Find(form))
        w->setVisible(false);
}

void TLiveWindows::FormDestroying(TCustomForm* form)
{
    Withdraw(form);
    TLiveWindow* w = Find(form);
    if (!w)
        return;
    m_windows.erase(form);
    // Its own handler may be running (a button that frees its form): the
    // window goes once that is over.
    w->Detach();
    w->setVisible(false);
    m_dead.push_back(w);
}

void TLiveWindows::FormInvalidated(TCustomForm* form)
{
    if (TLiveWindow* w = Find(form))
        w->Invalidate();
}

void TLiveWindows::FormChanged(TCustomForm* form)
{
    if (TLiveWindow* w = Find(form)) {
        w->Sync();
        w->Invalidate();
    }
}

void TLiveWindows::FormActivated(TCustomForm* form)
{
    if (TLiveWindow* w = Find(form); w && w->isVisible()) {
        // The offscreen platform has no stacking to change (and says so).
        if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
            w->raise();
        w->requestActivate();
        for (TLivePopup* popup : {m_dropList, m_hint})
            if (popup)
                popup->Raise();
    }
}

void TLiveWindows::SyncDropList(TCustomForm* form)
{
    auto* box = dynamic_cast<TCustomComboBox*>(form->FocusedControl());
    if (!box || !box->DroppedDown() || box->Style() == csSimple || !box->Showing()) {
        if (m_dropBox && (!IsLiveComponent(m_dropBox) || GetParentForm(m_dropBox) == form))
            Withdraw(form);
        return;
    }
    if (!m_dropList)
        m_dropList = new TLivePopup;
    m_dropBox = box;
    TSize size = box->DroppedListSize();
    m_dropList->Present(Find(form), PlaceBelow(ScreenRectOf(box), QSize(std::max(size.cx, 1), std::max(size.cy, 1))),
        [box](TBitmap* picture) {
            if (IsLiveComponent(box))
                box->PaintList(picture->Canvas());
        },
        [this, box](int, int y) {
            Run([&] {
                if (!IsLiveComponent(box) || !box->DroppedDown())
                    return;
                if (int index = box->DroppedListItemAt(y); index >= 0)
                    box->SelectFromList(index);
            });
        },
        [this, box](int x, int y) {
            bool taken = false;
            Run([&] { taken = IsLiveComponent(box) && box->DroppedDown() && box->DroppedListBarPress(x, y); });
            return taken;
        },
        // The wheel over the list reaches the box, as the list's own wheel
        // messages reach it on the platform.
        [this, form](int delta) {
            Run([&] {
                if (!IsLiveComponent(form))
                    return;
                QPoint at = QCursor::pos();
                TPoint origin = form->ClientOrigin();
                WindowInput::MouseWheel(form, delta, {}, {at.x() - origin.X, at.y() - origin.Y});
            });
        });
}

void TLiveWindows::PressedOn(TCustomForm* form, QPoint at)
{
    if (!m_dropBox || !IsLiveComponent(m_dropBox) || GetParentForm(m_dropBox) != form)
        return;
    TPoint origin = form->ClientOrigin();
    QRect box = ScreenRectOf(m_dropBox).translated(-origin.X, -origin.Y);
    // A press on the box itself toggles the list there.
    if (!box.contains(at)) {
        TCustomComboBox* dropped = m_dropBox;
        Run([&] { dropped->SetDroppedDown(false); });
    }
}

void TLiveWindows::Withdraw(TCustomForm* form)
{
    if (m_dropList && (!form || !m_dropBox || !IsLiveComponent(m_dropBox) || GetParentForm(m_dropBox) == form)) {
        m_dropList->Withdraw();
        m_dropBox = nullptr;
    }
    if (!form || (m_hintControl && (!IsLiveComponent(m_hintControl) || GetParentForm(m_hintControl) == form))) {
        HideHint();
        m_hintControl = nullptr;
    }
}

void TLiveWindows::MouseMoved(TCustomForm*)
{
    TControl* c = GetMouseControl();
    if (c == m_hintControl)
        return;
    HideHint();
    m_hintControl = c;
    if (!ShowsHint(c))
        return;
    if (!m_hintTimer) {
        m_hintTimer = new QTimer;
        m_hintTimer->setSingleShot(true);
        QObject::connect(m_hintTimer, &QTimer::timeout, [this] {
            if (m_hintShown)
                HideHint();
            else
                ShowHint();
        });
    }
    m_hintTimer->start(std::max(Application->HintPause(), 0));
}

void TLiveWindows::StartTimer(TControl* control, unsigned id, int milliseconds)
{
    QTimer*& timer = m_timers[{control, id}];
    if (!timer) {
        if (!m_timerOwner)
            m_timerOwner = new QObject;
        timer = new QTimer(m_timerOwner);
        QObject::connect(timer, &QTimer::timeout, [this, control, id] {
            // A control stops its timers before it goes.
            if (IsLiveComponent(control))
                Run([&] { control->Perform(WM_TIMER, id, 0); });
        });
    }
    timer->start(std::max(milliseconds, 0));
}

void TLiveWindows::StopTimer(TControl* control, unsigned id)
{
    // Stopped, not deleted: this may run in the timer's own call.
    auto it = m_timers.find({control, id});
    if (it != m_timers.end())
        it->second->stop();
}

void TLiveWindows::ShowHint()
{
    TControl* c = m_hintControl;
    if (!c || !IsLiveComponent(c) || c != GetMouseControl() || !ShowsHint(c) || !c->Showing())
        return;
    AnsiString text = ShortHint(c->Hint());
    TOwned<TBitmap> measure = MakeOwned<TBitmap>();
    measure->Canvas()->SetFont(Screen->HintFont());
    TSize extent = measure->Canvas()->TextExtent(text);
    // Under the pointer, clear of the pointer's picture.
    QPoint cursor = QCursor::pos();
    QRect pointer(cursor.x(), cursor.y(), 1, 20);
    QRect at = PlaceBelow(pointer, QSize(extent.cx + 6, extent.cy + 4));
    if (!m_hint)
        m_hint = new TLivePopup;
    m_hint->Present(Find(GetParentForm(c)), at, [text](TBitmap* picture) {
        TCanvas* canvas = picture->Canvas();
        TRect r = Rect(0, 0, picture->Width(), picture->Height());
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(clInfoBk);
        canvas->FillRect(r);
        canvas->Brush()->SetColor(clBlack);
        canvas->FrameRect(r);
        canvas->SetFont(Screen->HintFont());
        canvas->Font()->SetColor(clInfoText);
        canvas->Brush()->SetStyle(bsClear);
        canvas->TextOut(3, 2, text);
    });
    m_hintShown = true;
    m_hintTimer->start(std::max(Application->HintHidePause(), 0));
}

void TLiveWindows::HideHint()
{
    if (m_hintTimer)
        m_hintTimer->stop();
    if (m_hint)
        m_hint->Withdraw();
    m_hintShown = false;
}

void TLiveWindows::CursorChanged(int cursor)
{
    m_cursor = cursor;
    for (auto& [form, w] : m_windows)
        w->setCursor(QCursor(CursorShapeOf(cursor)));
}

bool TLiveWindows::ProcessEvents(bool wait)
{
    Bury();
    bool anyShown = std::any_of(m_windows.begin(), m_windows.end(), [](auto& e) { return e.second->isVisible(); });
    // With no window nothing can ever come: the modal loop must not hang.
    if (wait && !anyShown)
        return false;
    QCoreApplication::processEvents(wait ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
    Bury();
    RaisePending();
    return true;
}

void TLiveWindows::Keep(std::exception_ptr failure)
{
    if (!m_failure)
        m_failure = std::move(failure);
}

void TLiveWindows::KeepPaintFailure(std::exception_ptr failure)
{
    if (!m_paintFailure)
        m_paintFailure = std::move(failure);
}

void TLiveWindows::RaisePending()
{
    if (std::exception_ptr paint = std::exchange(m_paintFailure, nullptr)) {
        try {
            std::rethrow_exception(paint);
        } catch (...) {
            Application->HandleException(nullptr);
        }
    }
    if (std::exception_ptr failure = std::exchange(m_failure, nullptr))
        std::rethrow_exception(failure);
}

void TLiveWindows::Bury()
{
    auto idle = std::partition(m_dead.begin(), m_dead.end(), [](TLiveWindow* w) { return w->Busy(); });
    std::vector<TLiveWindow*> gone(idle, m_dead.end());
    m_dead.erase(idle, m_dead.end());
    for (TLiveWindow* w : gone)
        delete w;
}

void TLiveWindows::CloseAll()
{
    for (auto& [form, w] : m_windows) {
        w->Detach();
        m_dead.push_back(w);
    }
    m_windows.clear();
    Withdraw(nullptr);
    Bury();
    m_failure = nullptr;
    m_paintFailure = nullptr;
}

} // namespace

void EnableLiveWindows()
{
    InitDisplay();
    if (const std::string display = UnreachableDisplay(); !display.empty())
        throw Exception(Utf8ToAnsi("Cannot open the display " + display + ": no display server answers there"));
    if (g_enabled)
        return;
    g_enabled = true;
    SetWindowBackend(&Backend());
    Clipboard()->SetBackend(&g_desktopClipboard);
    for (TCustomForm* form : ShownForms())
        Backend().FormShown(form);
}

void DisableLiveWindows()
{
    if (!g_enabled)
        return;
    g_enabled = false;
    SetWindowBackend(nullptr);
    if (Clipboard()->Backend() == &g_desktopClipboard)
        Clipboard()->SetBackend(nullptr);
    Backend().CloseAll();
}

bool LiveWindowsEnabled()
{
    return g_enabled;
}

namespace detail {

QWindow* LiveWindowOf(const TCustomForm* form)
{
    return g_enabled ? Backend().Find(form) : nullptr;
}

WORD VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers)
{
    bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return static_cast<WORD>(keypad ? VK_NUMPAD0_ + (qtKey - Qt::Key_0) : qtKey);
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return static_cast<WORD>(qtKey);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return static_cast<WORD>(VK_F1 + (qtKey - Qt::Key_F1));
    if (keypad) {
        switch (qtKey) {
        case Qt::Key_Asterisk: return VK_MULTIPLY_;
        case Qt::Key_Plus: return VK_ADD_;
        case Qt::Key_Minus: return VK_SUBTRACT_;
        case Qt::Key_Period:
        case Qt::Key_Comma: return VK_DECIMAL_;
        case Qt::Key_Slash: return VK_DIVIDE_;
        default: break;
        }
    }
    switch (qtKey) {
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_Print: return VK_SNAPSHOT_;
    case Qt::Key_Clear: return VK_CLEAR_;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_CapsLock: return VK_CAPITAL_;
    case Qt::Key_NumLock: return VK_NUMLOCK_;
    case Qt::Key_ScrollLock: return VK_SCROLL_;
    case Qt::Key_Super_L: return VK_LWIN_;
    case Qt::Key_Super_R: return VK_RWIN_;
    case Qt::Key_Menu: return VK_APPS_;
    case Qt::Key_Execute: return VK_EXECUTE;
    case Qt::Key_Cancel: return VK_CANCEL;
    case Qt::Key_Space: return VK_SPACE;
    // Shifted digits are their digit keys (the US layout).
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return VK_OEM_1_;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return VK_OEM_PLUS_;
    case Qt::Key_Comma:
    case Qt::Key_Less: return VK_OEM_COMMA_;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return VK_OEM_MINUS_;
    case Qt::Key_Period:
    case Qt::Key_Greater: return VK_OEM_PERIOD_;
    case Qt::Key_Slash:
    case Qt::Key_Question: return VK_OEM_2_;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return VK_OEM_3_;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return VK_OEM_4_;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return VK_OEM_5_;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return VK_OEM_6_;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return VK_OEM_7_;
    default: return 0;
    }
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    TShiftState shift;
    if (modifiers & Qt::ShiftModifier)
        shift << ssShift;
    if (modifiers & Qt::ControlModifier)
        shift << ssCtrl;
    if (modifiers & Qt::AltModifier)
        shift << ssAlt;
    if (buttons & Qt::LeftButton)
        shift << ssLeft;
    if (buttons & Qt::RightButton)
        shift << ssRight;
    if (buttons & Qt::MiddleButton)
        shift << ssMiddle;
    return shift;
}

} // namespace detail
