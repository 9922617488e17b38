#pragma once
// Containers and decorations: panels, group boxes, bevels, images and
// splitters.
//
//   auto* pnlHead = New<TPanel>(form);
//   pnlHead->SetParent(form);
//   pnlHead->SetAlign(alTop);
//   pnlHead->SetBevelOuter(bvLowered);
//   pnlHead->SetCaption("");
//
// A panel's and a group box's frame narrows the area its aligned children
// share; a splitter between two aligned controls resizes the one before it
// while it is dragged.

#include "platform/ui/core/ControlTypes.h"
#include "platform/ui/core/Controls.h"
#include "platform/ui/core/Forms.h"

// Draws a frame `width` pixels wide inside rect, top and left edges in
// topColor, bottom and right ones in bottomColor, and shrinks rect to what
// lies inside it.
void Frame3D(TCanvas* canvas, TRect& rect, TColor topColor, TColor bottomColor, int width);

// ---------------------------------------------------------------------------
// TBevel

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

// A sunken or raised box or line that groups what lies on it visually.
class TBevel : public TGraphicControl {
    KW_CLASS(TBevel, TGraphicControl)
public:
    void Create(TComponent* owner) override;

    TBevelShape Shape() const { return m_shape; }
    void SetShape(TBevelShape shape);
    TBevelStyle Style() const { return m_style; }
    void SetStyle(TBevelStyle style);

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    void Paint() override;

private:
    TBevelShape m_shape = bsBox;
    TBevelStyle m_style = bsLowered;
};

// ---------------------------------------------------------------------------
// TPanel

enum TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };
using TBevelCut = TPanelBevel;

class TCustomPanel : public TCustomControl {
    KW_CLASS(TCustomPanel, TCustomControl)
public:
    void Create(TComponent* owner) override;

    // The outer bevel, the border between the bevels (in the panel's colour)
    // and the inner bevel, from the edge inwards.
    TPanelBevel BevelInner() const { return m_bevelInner; }
    void SetBevelInner(TPanelBevel bevel);
    TPanelBevel BevelOuter() const { return m_bevelOuter; }
    void SetBevelOuter(TPanelBevel bevel);
    int BevelWidth() const { return m_bevelWidth; }
    void SetBevelWidth(int width);
    int BorderWidth() const { return m_borderWidth; }
    void SetBorderWidth(int width);
    // bsSingle draws a one-pixel window frame outside the bevels.
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle style);
    // Where the caption stands; it is always centred vertically.
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment);

    // The area inside the frame and bevels.
    TRect InnerRect() const;

protected:
    void Paint() override;
    void AlignControls(TControl* control, TRect& rect) override;

private:
    void FrameChanged();

    TPanelBevel m_bevelInner = bvNone;
    TPanelBevel m_bevelOuter = bvRaised;
    int m_bevelWidth = 1;
    int m_borderWidth = 0;
    TBorderStyle m_borderStyle = bsNone;
    TAlignment m_alignment = taCenter;
};

class TPanel : public TCustomPanel {
    KW_CLASS(TPanel, TCustomPanel)
public:
    static void DeclareProperties(TPropertyRegistrar& r);
};

// ---------------------------------------------------------------------------
// TGroupBox

// An etched frame with a caption in its top edge; its children lie below
// the caption.
class TCustomGroupBox : public TCustomControl {
    KW_CLASS(TCustomGroupBox, TCustomControl)
public:
    void Create(TComponent* owner) override;

protected:
    void Paint() override;
    void AlignControls(TControl* control, TRect& rect) override;
    void WndProc(TMessage& message) override;
};

class TGroupBox : public TCustomGroupBox {
    KW_CLASS(TGroupBox, TCustomGroupBox)
public:
    static void DeclareProperties(TPropertyRegistrar& r);
};

// ---------------------------------------------------------------------------
// TPicture, TImage

// Holds one graphic (a bitmap here) for an image control; OnChange fires on
// every change of the picture or of its graphic.
class TPicture : public TPersistent {
    KW_CLASS(TPicture, TPersistent)
public:
    void Create() {}
    void Destroy() override;
    void Assign(TPersistent* source) override;

    // The graphic; nullptr when the picture is empty.
    TGraphic* Graphic() const { return m_graphic; }
    // Takes a copy of the graphic (a bitmap); nullptr empties the picture.
    void SetGraphic(TGraphic* graphic);
    // The picture's bitmap, made (empty) when the picture holds none.
    TBitmap* Bitmap();
    void SetBitmap(TBitmap* bitmap) { SetGraphic(bitmap); }
    int Width() const { return m_graphic ? m_graphic->Width() : 0; }
    int Height() const { return m_graphic ? m_graphic->Height() : 0; }

    TNotifyEvent OnChange;

private:
    void GraphicChanged(TObject* sender);
    void Changed();

    TGraphic* m_graphic = nullptr;
};

class TImage : public TGraphicControl {
    KW_CLASS(TImage, TGraphicControl)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    TPicture* Picture() const { return m_picture; }
    void SetPicture(TPicture* picture) { m_picture->Assign(picture); }
    // The picture fills the control (Stretch), stands in its middle
    // (Center) or at its top-left corner; with Transparent its transparent
    // colour lets the parent show through.
    bool Stretch() const { return m_stretch; }
    void SetStretch(bool value);
    bool Center() const { return m_center; }
    void SetCenter(bool value);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool value);
    // The control takes the picture's size.
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool value);

    // Where the picture is drawn, in client coordinates.
    TRect DestRect() const;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    void Paint() override;

private:
    void PictureChanged(TObject* sender);

    TPicture* m_picture = nullptr;
    bool m_stretch = false;
    bool m_center = false;
    bool m_transparent = false;
    bool m_autoSize = false;
};

// ---------------------------------------------------------------------------
// TSplitter

// A bar between an aligned control and the rest: dragging it resizes that
// control (the one aligned to the same side, right before the bar), never
// below MinSize nor so far that less than MinSize is left on the other
// side. OnMoved fires when the drag ends.
class TSplitter : public TGraphicControl {
    KW_CLASS(TSplitter, TGraphicControl)
public:
    void Create(TComponent* owner) override;

    int MinSize() const { return m_minSize; }
    void SetMinSize(int size) { m_minSize = size; }
    // The control the bar resizes (found when the drag starts).
    TControl* FindResizeControl() const;

    TNotifyEvent OnMoved;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void Notification(TComponent* component, TOperation operation) override;
    virtual void DoMoved();

private:
    bool Horizontal() const { return Align() == alTop || Align() == alBottom; }

    int m_minSize = 30;
    TControl* m_control = nullptr; // being resized while the bar is dragged
    TPoint m_downPos;              // where the drag started, in the parent
    int m_startSize = 0;
};

const TTypeInfo* TypeInfoTPanelBevel();
const TTypeInfo* TypeInfoTBevelShape();
const TTypeInfo* TypeInfoTBevelStyle();
