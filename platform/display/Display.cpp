#include "platform/display/Display.h"

#include "platform/display/RasterCanvas_p.h"

#include "platform/rtl/CodePage.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>

#include <cstdlib>
#include <string>

namespace {

// The original's font names and the system font each is shown with.
void InstallFontSubstitutions()
{
    const QString cjk = QStringLiteral("WenQuanYi Micro Hei");
    const QString cjkMono = QStringLiteral("WenQuanYi Micro Hei Mono");
    for (const char* name : {"宋体", "新宋体", "SimSun", "NSimSun", "黑体", "SimHei", "楷体_GB2312", "仿宋_GB2312",
             "细明体", "新细明体", "細明體", "新細明體", "MingLiU", "PMingLiU", "MS Sans Serif", "MS Shell Dlg",
             "MS Shell Dlg 2", "Tahoma", "Arial", "System", "Microsoft Sans Serif", "Verdana"})
        QFont::insertSubstitution(QString::fromUtf8(name), cjk);
    for (const char* name : {"Courier New", "Courier", "Fixedsys", "Terminal"})
        QFont::insertSubstitution(QString::fromUtf8(name), cjkMono);
}

// A variable that names a display: set and not empty.
const char* NamedDisplay(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value ? value : nullptr;
}

// The display the environment named and Qt could not open.
std::string g_unreachableDisplay;

} // namespace

void InitDisplay()
{
    if (QGuiApplication::instance())
        return;
    // Without any display, Qt's offscreen platform draws just as well. A
    // display that is named but does not answer (a stale forwarding) would
    // end the process inside Qt: Qt is given the offscreen platform to fall
    // back on, and the display is remembered for those that need a window.
    const char* x11 = NamedDisplay("DISPLAY");
    const char* wayland = NamedDisplay("WAYLAND_DISPLAY");
    const bool chosen = std::getenv("QT_QPA_PLATFORM") != nullptr;
    if (!chosen)
        setenv("QT_QPA_PLATFORM", !x11 && !wayland ? "offscreen" : wayland ? "wayland;xcb;offscreen" : "xcb;offscreen", 1);
    static int argc = 1;
    static char name[] = "kw";
    static char* argv[] = {name, nullptr};
    // Lives as long as the process: windows and fonts need it to the end.
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
    if (!chosen && (x11 || wayland) && QGuiApplication::platformName() == QStringLiteral("offscreen"))
        g_unreachableDisplay = x11 ? x11 : wayland;
    InstallFontSubstitutions();
    SetBitmapBackendFactory(&MakeRasterBackend);
}

std::string UnreachableDisplay()
{
    return g_unreachableDisplay;
}

void SaveToPng(TBitmap* picture, const AnsiString& fileName)
{
    InitDisplay();
    QImage image(reinterpret_cast<const uchar*>(picture->Data()), picture->Width(), picture->Height(),
        picture->Width() * 4, QImage::Format_ARGB32_Premultiplied);
    QString file = QString::fromStdString(AnsiToUtf8(fileName));
    if (image.isNull() || !image.convertToFormat(QImage::Format_RGB32).save(file, "PNG"))
        throw EInOutError("Cannot write the picture " + fileName);
}

void PaintWindowFrame(TCanvas* canvas, TSize size, int frameWidth, int captionHeight, const AnsiString& caption,
    TFont* captionFont, bool active)
{
    TCanvasSaver saver(canvas);
    TRect r = Rect(0, 0, size.cx, size.cy);
    // The raised edge: light outside top-left, dark outside bottom-right.
    struct Edge {
        TColor topLeft, bottomRight;
    } edges[] = {{cl3DLight, cl3DDkShadow}, {clBtnHighlight, clBtnShadow}};
    canvas->Pen()->SetMode(pmCopy);
    canvas->Pen()->SetStyle(psSolid);
    canvas->Pen()->SetWidth(1);
    for (int i = 0; i < frameWidth; ++i) {
        TColor tl = i < 2 ? edges[i].topLeft : clBtnFace;
        TColor br = i < 2 ? edges[i].bottomRight : clBtnFace;
        canvas->Pen()->SetColor(tl);
        canvas->MoveTo(r.Left, r.Bottom - 1);
        canvas->LineTo(r.Left, r.Top);
        canvas->LineTo(r.Right - 1, r.Top);
        canvas->Pen()->SetColor(br);
        canvas->LineTo(r.Right - 1, r.Bottom - 1);
        canvas->LineTo(r.Left - 1, r.Bottom - 1);
        InflateRect(r, -1, -1);
    }
    if (captionHeight <= 0)
        return;
    TRect bar = Rect(r.Left, r.Top, r.Right, r.Top + captionHeight - 1);
    canvas->Brush()->SetColor(active ? clActiveCaption : clInactiveCaption);
    canvas->FillRect(bar);
    canvas->Brush()->SetColor(clBtnFace);
    canvas->FillRect(Rect(r.Left, bar.Bottom, r.Right, bar.Bottom + 1));
    canvas->Font()->Assign(captionFont);
    canvas->Font()->SetStyle(TFontStyles{fsBold});
    canvas->Font()->SetColor(active ? clCaptionText : clInactiveCaptionText);
    canvas->Brush()->SetStyle(bsClear);
    TRect text = bar;
    text.Left += 4;
    canvas->DrawText(caption, text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
}
