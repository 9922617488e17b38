/*
 * Decodes an image file with QImage and copies it pixel by pixel into a bitmap resized to fit.
 */
#include "platform/display/Display.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"

#include <QImage>

void LoadFromPng(TBitmap* picture, const AnsiString& fileName)
{
    InitDisplay();
    QImage image(QString::fromStdString(AnsiToUtf8(fileName)));
    // Thrown before SetSize, so a failed read leaves the caller's bitmap untouched.
    if (image.isNull())
        throw EInOutError("Cannot read the picture " + fileName);
    // One 32-bit layout whatever the file's depth or palette; alpha is not kept.
    image = image.convertToFormat(QImage::Format_RGB32);
    picture->SetSize(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            picture->SetPixel(x, y, RGB(qRed(px), qGreen(px), qBlue(px)));
        }
}
