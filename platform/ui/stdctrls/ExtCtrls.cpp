/*
 * Implements the decorative and container controls: bevels, panels, group boxes, images and
 * splitters, with the type information and property tables that publish them. Setters compare,
 * store and then repaint; a panel setter that alters the frame also realigns the children. Paint
 * and AlignControls have to agree on the frame's size, so a panel works out in InnerRect the same
 * insets that Paint draws. A picture owns a private bitmap copy and reports changes through
 * OnChange, which the image turns into a resize or repaint. A splitter drag runs from MouseDown
 * through MouseMove to MouseUp, with m_control marking that it is under way.
 */
#include "platform/ui/stdctrls/ExtCtrls.h"

#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>

const TTypeInfo* TypeInfoTPanelBevel()
{
    // The names stand in the order of the TPanelBevel enumerators, so a new enumerator needs its
    // name at the same place here. The static is built once, on the first call, and shared by
    // later ones.
    static const TTypeInfo* t = MakeEnumTypeInfo("TPanelBevel", {"bvNone", "bvLowered", "bvRaised", "bvSpace"});
    return t;
}

const TTypeInfo* TypeInfoTBevelShape()
{
    static const TTypeInfo* t = MakeEnumTypeInfo("TBevelShape",
        {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer"});
    return t;
}

const TTypeInfo* TypeInfoTBevelStyle()
{
    static const TTypeInfo* t = MakeEnumTypeInfo("TBevelStyle", {"bsLowered", "bsRaised"});
    return t;
}

// Works inwards one pixel ring at a time and leaves rect shrunk, so consecutive calls nest without
// further arithmetic by the caller. Width 2 on (0,0,60,20) leaves (2,2,58,18). A width of 0 or
// less draws nothing and leaves rect as it was.
void Frame3D(TCanvas* canvas, TRect& rect, TColor topColor, TColor bottomColor, int width)
{
    for (int i = 0; i < width; ++i) {
        DrawBevel(canvas, rect, topColor, bottomColor);
        InflateRect(rect, -1, -1);
    }
}

// TBevel

void TBevel::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape shape)
{
    if (shape != m_shape) {
        m_shape = shape;
        Invalidate();
    }
}

void TBevel::SetStyle(TBevelStyle style)
{
    if (style != m_style) {
        m_style = style;
        Invalidate();
    }
}

void TBevel::Paint()
{
    TCanvas* c = Canvas();
    TColor dark = clBtnShadow;
    TColor light = clBtnHighlight;
    // The light is taken to come from the top left: a lowered shape has its dark edge first (top
    // or left), a raised one its light edge.
    TColor first = m_style == bsLowered ? dark : light;
    TColor second = m_style == bsLowered ? light : dark;
    int w = Width();
    int h = Height();
    auto line = [c](TColor colour, int x1, int y1, int x2, int y2) {
        c->Pen()->SetColor(colour);
        c->MoveTo(x1, y1);
        c->LineTo(x2, y2);
    };
    switch (m_shape) {
    case bsBox: {
        TRect r = ClientRect();
        Frame3D(c, r, first, second, 1);
        break;
    }
    case bsFrame: {
        // Two nested boxes give the etched look.
        TRect outer = Rect(0, 0, w - 1, h - 1);
        // Both boxes have the same size, the second lying one pixel further right and down. For a
        // 50 by 50 bevel they are (0,0,49,49) and (1,1,50,50), so together they just fill the
        // control.
        Frame3D(c, outer, first, first, 1);
        TRect inner = Rect(1, 1, w, h);
        Frame3D(c, inner, second, second, 1);
        break;
    }
    case bsTopLine:
        line(first, 0, 0, w, 0);
        line(second, 0, 1, w, 1);
        break;
    case bsBottomLine:
        // The pair of lines takes the last two pixel rows: with h = 50 these are rows 48 and 49.
        line(first, 0, h - 2, w, h - 2);
        line(second, 0, h - 1, w, h - 1);
        break;
    case bsLeftLine:
        line(first, 0, 0, 0, h);
        line(second, 1, 0, 1, h);
        break;
    case bsRightLine:
        line(first, w - 2, 0, w - 2, h);
        line(second, w - 1, 0, w - 1, h);
        break;
    // A spacer takes up room in the layout but paints nothing.
    case bsSpacer:
        break;
    }
}

void TBevel::DeclareProperties(TPropertyRegistrar& r)
{
    // The defaults repeat the initial values of m_shape and m_style in the class; change them
    // together.
    r.For<TBevel>()
        .Enum("Shape", TypeInfoTBevelShape(), &TBevel::Shape, &TBevel::SetShape).Default(bsBox)
        .Enum("Style", TypeInfoTBevelStyle(), &TBevel::Style, &TBevel::SetStyle).Default(bsLowered);
}

// TCustomPanel

namespace {

// Everything but bvLowered gets the raised colours, bvSpace included. bvNone would too, so Paint
// tests for it before calling.
void BevelColors(TPanelBevel bevel, TColor& top, TColor& bottom)
{
    top = bevel == bvLowered ? clBtnShadow : clBtnHighlight;
    bottom = bevel == bvLowered ? clBtnHighlight : clBtnShadow;
}

} // namespace

void TCustomPanel::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls, csOpaque});
    SetColor(clBtnFace);
    // Turned off so that the panel keeps the clBtnFace set above instead of following its parent's
    // colour.
    SetParentColor(false);
    SetBounds(0, 0, 185, 41);
}

// Shared by the setters of the five values InnerRect reads. The aligned children must be laid out
// again, because the area left to them has changed, and the frame must be redrawn.
void TCustomPanel::FrameChanged()
{
    Realign();
    Invalidate();
}

void TCustomPanel::SetBevelInner(TPanelBevel bevel)
{
    if (bevel != m_bevelInner) {
        m_bevelInner = bevel;
        FrameChanged();
    }
}

void TCustomPanel::SetBevelOuter(TPanelBevel bevel)
{
    if (bevel != m_bevelOuter) {
        m_bevelOuter = bevel;
        FrameChanged();
    }
}

void TCustomPanel::SetBevelWidth(int width)
{
    // A width below 1 is ignored and the old one stays; a bevel is removed by setting it to
    // bvNone, not by a zero width.
    if (width != m_bevelWidth && width >= 1) {
        m_bevelWidth = width;
        FrameChanged();
    }
}

void TCustomPanel::SetBorderWidth(int width)
{
    // Zero is valid here and means no gap between the bevels; negative widths are ignored.
    if (width != m_borderWidth && width >= 0) {
        m_borderWidth = width;
        FrameChanged();
    }
}

void TCustomPanel::SetBorderStyle(TBorderStyle style)
{
    if (style != m_borderStyle) {
        m_borderStyle = style;
        FrameChanged();
    }
}

void TCustomPanel::SetAlignment(TAlignment alignment)
{
    // The alignment moves the caption but not the frame, so a repaint is enough and the children
    // stay where they are.
    if (alignment != m_alignment) {
        m_alignment = alignment;
        Invalidate();
    }
}

// Adds up the insets that Paint steps through: one pixel for bsSingle, the border width, and the
// bevel width once for each bevel in use. With border 2, no outer bevel and an inner bevel of
// width 1 the inset is 3, so a 60 by 20 panel gives (3,3,57,17). A change to the frame in Paint
// needs the same change here.
TRect TCustomPanel::InnerRect() const
{
    TRect r = ClientRect();
    int inset = m_borderWidth;
    if (m_borderStyle == bsSingle)
        ++inset;
    if (m_bevelOuter != bvNone)
        inset += m_bevelWidth;
    if (m_bevelInner != bvNone)
        inset += m_bevelWidth;
    InflateRect(r, -inset, -inset);
    return r;
}

void TCustomPanel::AlignControls(TControl* control, TRect& rect)
{
    // The incoming rectangle is replaced before the inherited layout runs, which then shares out
    // just the area inside the frame.
    rect = InnerRect();
    inherited::AlignControls(control, rect);
}

// Paints from the edge inwards, with r holding what is still free after each step. The order of
// the steps therefore decides which ring lies outside which, and the caption gets whatever remains
// at the end.
void TCustomPanel::Paint()
{
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    if (m_borderStyle == bsSingle) {
        c->Brush()->SetColor(clWindowFrame);
        c->FrameRect(r);
        InflateRect(r, -1, -1);
    }
    TColor top, bottom;
    if (m_bevelOuter != bvNone) {
        BevelColors(m_bevelOuter, top, bottom);
        Frame3D(c, r, top, bottom, m_bevelWidth);
    }
    // Drawn in the panel's own colour, the border is invisible but moves r inwards, so that the
    // inner bevel starts past it. With width 0 the call does nothing.
    Frame3D(c, r, Color(), Color(), m_borderWidth);
    if (m_bevelInner != bvNone) {
        BevelColors(m_bevelInner, top, bottom);
        Frame3D(c, r, top, bottom, m_bevelWidth);
    }
    if (Caption().IsEmpty())
        return;
    // A clear brush keeps the text from filling a box behind its letters.
    c->Brush()->SetStyle(bsClear);
    // The font is copied to the canvas on each paint, so greying it for a disabled panel changes
    // the canvas font and not the control's own.
    c->Font()->Assign(Font());
    if (!Enabled())
        c->Font()->SetColor(clGrayText);
    c->DrawText(Caption(), r, DT_SINGLELINE | DT_VCENTER | AlignmentFormat(m_alignment));
}

void TPanel::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TPanel>()
        .Enum("BevelInner", TypeInfoTPanelBevel(), &TPanel::BevelInner, &TPanel::SetBevelInner).Default(bvNone)
        .Enum("BevelOuter", TypeInfoTPanelBevel(), &TPanel::BevelOuter, &TPanel::SetBevelOuter).Default(bvRaised)
        .Integer("BevelWidth", &TPanel::BevelWidth, &TPanel::SetBevelWidth).Default(1)
        .Integer("BorderWidth", &TPanel::BorderWidth, &TPanel::SetBorderWidth).Default(0)
        .Enum("BorderStyle", TypeInfoTFormBorderStyle(), &TPanel::BorderStyle, &TPanel::SetBorderStyle).Default(bsNone)
        .Enum("Alignment", TypeInfoTAlignment(), &TPanel::Alignment, &TPanel::SetAlignment).Default(taCenter);
}

// TCustomGroupBox

void TCustomGroupBox::Create(TComponent* owner)
{
    inherited::Create(owner);
    // Unlike the panel, the box does not claim csOpaque: its Paint draws a frame and a caption and
    // leaves the inside unfilled.
    SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls});
    SetBounds(0, 0, 185, 105);
}

void TCustomGroupBox::AlignControls(TControl* control, TRect& rect)
{
    rect = ClientRect();
    // The children start below one line of text, whether or not there is a caption. With text 11
    // pixels high, a 100 by 80 box leaves (1,12,99,79) after the one-pixel inset.
    rect.Top += Canvas()->TextHeight("0");
    InflateRect(rect, -1, -1);
    inherited::AlignControls(control, rect);
}

void TCustomGroupBox::WndProc(TMessage& m)
{
    // The caption's accelerator focuses the first control inside.
    if (m.Msg == CM_DIALOGCHAR && IsAccel(static_cast<WORD>(m.WParam), Caption().c_str()) && CanFocus()) {
        SelectFirst();
        // A non-zero result marks the key as handled; the return keeps it from the inherited
        // handler.
        m.Result = 1;
        return;
    }
    inherited::WndProc(m);
}

void TCustomGroupBox::Paint()
{
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    int h = c->TextHeight("0");
    // The frame's top edge runs through the middle of the caption line: with h = 11 it lies at y =
    // 4.
    TRect r = Rect(0, h / 2 - 1, Width(), Height());
    // An etched frame: a shadow box with a highlight box one pixel inside.
    TRect outer = Rect(r.Left, r.Top, r.Right - 1, r.Bottom - 1);
    Frame3D(c, outer, clBtnShadow, clBtnShadow, 1);
    TRect inner = Rect(r.Left + 1, r.Top + 1, r.Right, r.Bottom);
    Frame3D(c, inner, clBtnHighlight, clBtnHighlight, 1);
    if (Caption().IsEmpty())
        return;
    TRect text = Rect(8, 0, 0, h);
    // DT_CALCRECT draws nothing and sets the rectangle to the size of the text. The second
    // DrawText then fills and writes within exactly that area.
    c->DrawText(Caption(), text, DT_SINGLELINE | DT_CALCRECT);
    // The solid brush in the box's colour wipes out the piece of frame behind the caption.
    c->Brush()->SetColor(Color());
    c->Brush()->SetStyle(bsSolid);
    if (!Enabled())
        c->Font()->SetColor(clGrayText);
    c->DrawText(Caption(), text, DT_SINGLELINE);
}

void TGroupBox::DeclareProperties(TPropertyRegistrar&)
{
}

// TPicture

void TPicture::Destroy()
{
    FreeAndNil(m_graphic);
    inherited::Destroy();
}

// A null source empties the picture, another picture hands over its graphic and a bare graphic is
// taken directly; both end in SetGraphic, which copies. Other kinds of source are left to the
// inherited method.
void TPicture::Assign(TPersistent* source)
{
    if (!source) {
        SetGraphic(nullptr);
        return;
    }
    if (auto* other = dynamic_cast<TPicture*>(source)) {
        SetGraphic(other->m_graphic);
        return;
    }
    if (auto* graphic = dynamic_cast<TGraphic*>(source)) {
        SetGraphic(graphic);
        return;
    }
    inherited::Assign(source);
}

// Stores a bitmap copy, so the caller keeps ownership of what it passed. The copy is finished
// before the old graphic is freed: if Assign throws, the TOwned holder frees the new bitmap and
// the picture keeps its old content.
void TPicture::SetGraphic(TGraphic* graphic)
{
    // Passing the picture's own graphic must stop here. This also covers null on an empty picture,
    // and in both cases OnChange stays silent.
    if (graphic == m_graphic)
        return;
    TGraphic* copy = nullptr;
    if (graphic) {
        TOwned<TBitmap> bitmap = MakeOwned<TBitmap>();
        bitmap->Assign(graphic);
        copy = bitmap.release();
        // Hooked up after Assign, so filling the copy raises no event; the single Changed below
        // reports the replacement.
        copy->OnChange = MakeEvent(this, &TPicture::GraphicChanged);
    }
    FreeAndNil(m_graphic);
    m_graphic = copy;
    Changed();
}

// The returned bitmap belongs to the picture, and a later SetGraphic with another graphic frees
// it. Making the empty bitmap does not itself call Changed; later edits reach GraphicChanged
// through OnChange.
TBitmap* TPicture::Bitmap()
{
    auto* bitmap = dynamic_cast<TBitmap*>(m_graphic);
    if (!bitmap) {
        FreeAndNil(m_graphic);
        bitmap = New<TBitmap>();
        bitmap->OnChange = MakeEvent(this, &TPicture::GraphicChanged);
        m_graphic = bitmap;
    }
    return bitmap;
}

void TPicture::GraphicChanged(TObject*)
{
    Changed();
}

void TPicture::Changed()
{
    if (OnChange)
        OnChange(this);
}

// TImage

void TImage::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_picture = New<TPicture>();
    m_picture->OnChange = MakeEvent(this, &TImage::PictureChanged);
    SetBounds(0, 0, 105, 105);
}

void TImage::Destroy()
{
    FreeAndNil(m_picture);
    inherited::Destroy();
}

void TImage::SetStretch(bool value)
{
    if (value != m_stretch) {
        m_stretch = value;
        Invalidate();
    }
}

void TImage::SetCenter(bool value)
{
    if (value != m_center) {
        m_center = value;
        Invalidate();
    }
}

void TImage::SetTransparent(bool value)
{
    if (value != m_transparent) {
        m_transparent = value;
        // Goes through PictureChanged rather than a plain repaint, because the flag has to be
        // copied to the graphic as well.
        PictureChanged(nullptr);
    }
}

void TImage::SetAutoSize(bool value)
{
    m_autoSize = value;
    // With the option on, this fits the control to the picture at once. Switching it off leaves
    // the present size.
    PictureChanged(nullptr);
}

void TImage::PictureChanged(TObject*)
{
    if (TGraphic* g = m_picture->Graphic()) {
        // If the graphic answers SetTransparent with OnChange, this method is entered again; by
        // then the flags are equal, so the test ends the recursion.
        if (g->Transparent() != m_transparent)
            g->SetTransparent(m_transparent);
        // An empty graphic is passed over, so the control keeps its last size instead of
        // collapsing to nothing.
        if (m_autoSize && !g->Empty())
            SetBounds(Left(), Top(), g->Width(), g->Height());
    }
    Invalidate();
}

// Stretch wins over Center. A 4 by 2 picture centred in a 20 by 10 control gets (8,4,12,6). If the
// picture is larger, the offsets turn negative and it overhangs both sides alike: 40 pixels in a
// width of 20 start at -10.
TRect TImage::DestRect() const
{
    int w = m_picture->Width();
    int h = m_picture->Height();
    if (m_stretch)
        return ClientRect();
    if (m_center)
        return Bounds((Width() - w) / 2, (Height() - h) / 2, w, h);
    return Rect(0, 0, w, h);
}

void TImage::Paint()
{
    TGraphic* g = m_picture->Graphic();
    if (!g || g->Empty())
        return;
    // Serves the unstretched cases too: there DestRect has the picture's own size, so nothing is
    // scaled.
    Canvas()->StretchDraw(DestRect(), g);
}

void TImage::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TImage>()
        .Class("Picture", &TImage::Picture, &TImage::SetPicture)
        .Boolean("Stretch", &TImage::Stretch, &TImage::SetStretch).Default(0)
        .Boolean("Center", &TImage::Center, &TImage::SetCenter).Default(0)
        .Boolean("Transparent", &TImage::Transparent, &TImage::SetTransparent).Default(0)
        .Boolean("AutoSize", &TImage::AutoSize, &TImage::SetAutoSize).Default(0);
}

// TSplitter

void TSplitter::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetAlign(alLeft);
    SetBounds(0, 0, 3, 100);
    SetCursor(crHSplit);
}

// Looks for a visible sibling with the bar's own alignment that touches it exactly. For alLeft, a
// control at 0 with width 100 matches a bar at 100, while a gap of one pixel does not. The first
// match wins; without one, or without a parent, the result is null and no drag starts.
TControl* TSplitter::FindResizeControl() const
{
    TWinControl* p = Parent();
    if (!p)
        return nullptr;
    // The neighbour whose far edge touches the bar on its side.
    for (int i = 0; i < p->ControlCount(); ++i) {
        TControl* c = p->Controls(i);
        if (c == this || !c->Visible() || c->Align() != Align())
            continue;
        switch (Align()) {
        case alLeft: if (c->Left() + c->Width() == Left()) return c; break;
        case alRight: if (c->Left() == Left() + Width()) return c; break;
        case alTop: if (c->Top() + c->Height() == Top()) return c; break;
        case alBottom: if (c->Top() == Top() + Height()) return c; break;
        default: break;
        }
    }
    return nullptr;
}

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    inherited::MouseDown(button, shift, x, y);
    if (button != mbLeft)
        return;
    m_control = FindResizeControl();
    if (!m_control)
        return;
    // Asks to be told if the control is freed during the drag, so that Notification can clear
    // m_control before it dangles.
    FreeNotification(m_control);
    // Kept in the parent's coordinates, because the bar itself moves during the drag and positions
    // relative to it would shift along.
    m_downPos = {Left() + x, Top() + y};
    m_startSize = Horizontal() ? m_control->Height() : m_control->Width();
}

void TSplitter::MouseMove(TShiftState shift, int x, int y)
{
    inherited::MouseMove(shift, x, y);
    if (!m_control || !Parent())
        return;
    TPoint now{Left() + x, Top() + y};
    // Measured from the start of the drag, not from the last move, so overshooting a limit leaves
    // no error behind when the mouse comes back.
    int delta = Horizontal() ? now.Y - m_downPos.Y : now.X - m_downPos.X;
    if (Align() == alRight || Align() == alBottom)
        delta = -delta;
    // The room the other controls of the parent leave: the neighbour may
    // grow until MinSize is left for the client area.
    TRect client = Parent()->ClientRect();
    // Sums the sizes of the visible controls aligned along the same axis, the bar itself included
    // but not the one being resized.
    int taken = 0;
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
        TControl* c = Parent()->Controls(i);
        if (c == m_control || !c->Visible())
            continue;
        bool sameAxis = Horizontal() ? (c->Align() == alTop || c->Align() == alBottom)
                                     : (c->Align() == alLeft || c->Align() == alRight);
        if (sameAxis)
            taken += Horizontal() ? c->Height() : c->Width();
    }
    int room = (Horizontal() ? client.Height() : client.Width()) - taken - m_minSize;
    // With a client width of 300, a 3-pixel bar and MinSize 30 the upper limit is 267. std::clamp
    // needs its lower bound not to exceed the upper one, hence the max: when the room is too
    // small, the control gets MinSize.
    int size = std::clamp(m_startSize + delta, m_minSize, std::max(m_minSize, room));
    if (Horizontal())
        m_control->SetHeight(size);
    else
        m_control->SetWidth(size);
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    inherited::MouseUp(button, shift, x, y);
    if (button != mbLeft || !m_control)
        return;
    RemoveFreeNotification(m_control);
    // Cleared before DoMoved, so the drag is already over when the handler runs.
    m_control = nullptr;
    DoMoved();
}

void TSplitter::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    // The control went away in mid-drag. With the pointer cleared, later moves do nothing and the
    // release does not fire OnMoved.
    if (operation == opRemove && component == m_control)
        m_control = nullptr;
}

void TSplitter::DoMoved()
{
    if (OnMoved)
        OnMoved(this);
}

void TSplitter::Paint()
{
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(ClientRect());
}

void TSplitter::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TSplitter>()
        .Integer("MinSize", &TSplitter::MinSize, &TSplitter::SetMinSize).Default(30)
        .Event("OnMoved", &TSplitter::OnMoved);
}
