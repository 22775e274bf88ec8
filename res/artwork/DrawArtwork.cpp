// Draws the program's artwork into a folder: the start screen's picture and
// button faces, the icons, the logos, the bar face images and the tool-bar
// buttons' images. The PNGs it
// made are committed under res/images; run it again (scripts/draw-artwork.sh)
// after changing a drawing.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>
#include <utility>

namespace {

// The palette shared by the emblem, the splash screen, the logos and the dock bar face.
const QColor kDeepBlue(0x12, 0x3b, 0x63);
const QColor kTeal(0x1f, 0x7a, 0x8c);
const QColor kAccent(0x6c, 0xc0, 0x4a);

QImage NewImage(int width, int height)
{
    // Premultiplied ARGB filled with transparency, so anything left undrawn stays see-through in
    // the PNG. Every image here starts from this.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A padlock standing on a memory stick, the program's emblem, in a square.
void DrawEmblem(QPainter& painter, const QRectF& box)
{
    // The emblem is laid out on a 32-unit grid; u scales that grid to the box. A 150-pixel box
    // gives u = 4.6875 and the 32-pixel icon gives u = 1. Only the width is read, so the box is
    // taken as square.
    const qreal u = box.width() / 32.0;
    // The translation and render hint set here are undone by restore(), so the caller's painter
    // keeps its own state.
    painter.save();
    painter.translate(box.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    // The stick.
    QLinearGradient stick(0, 14 * u, 0, 31 * u);
    stick.setColorAt(0, kTeal.lighter(130));
    stick.setColorAt(1, kDeepBlue);
    painter.setPen(QPen(kDeepBlue.darker(130), u));
    painter.setBrush(stick);
    painter.drawRoundedRect(QRectF(5 * u, 14 * u, 22 * u, 17 * u), 3 * u, 3 * u);
    painter.setBrush(QColor(0xc8, 0xd2, 0xdc));
    painter.drawRect(QRectF(10 * u, 10 * u, 12 * u, 4 * u));
    // The shackle and body of the lock.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0xf2, 0xb1, 0x34), 2.6 * u, Qt::SolidLine, Qt::RoundCap));
    // Qt angles are in sixteenths of a degree, so 0 to 180*16 is the upper half of the ellipse:
    // the shackle's arch. Its box spans x 11 to 21 and has its middle at y 7.5, where the two legs
    // start.
    painter.drawArc(QRectF(11 * u, 1.5 * u, 10 * u, 12 * u), 0, 180 * 16);
    painter.drawLine(QPointF(11 * u, 7.5 * u), QPointF(11 * u, 12 * u));
    painter.drawLine(QPointF(21 * u, 7.5 * u), QPointF(21 * u, 12 * u));
    painter.setPen(QPen(QColor(0xb0, 0x74, 0x10), u));
    painter.setBrush(QColor(0xf7, 0xc2, 0x48));
    // The body is drawn after the shackle, so its top covers the legs' ends, which reach y 12.
    painter.drawRoundedRect(QRectF(9 * u, 11 * u, 14 * u, 11 * u), 2 * u, 2 * u);
    painter.setBrush(QColor(0x6b, 0x45, 0x08));
    painter.setPen(Qt::NoPen);
    // The keyhole is a dot with a slot under it, drawn without an outline.
    painter.drawEllipse(QPointF(16 * u, 15.5 * u), 1.6 * u, 1.6 * u);
    painter.drawRect(QRectF(15.3 * u, 16 * u, 1.4 * u, 3.5 * u));
    painter.restore();
}

QImage DrawSplash()
{
    // 840 x 548 pixels. The frame is inset by 2 pixels so its 2-pixel border is not cut off at the
    // image edge.
    QImage image = NewImage(840, 548);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    QPainterPath frame;
    frame.addRoundedRect(QRectF(2, 2, 836, 544), 22, 22);
    QLinearGradient background(0, 0, 840, 548);
    background.setColorAt(0, kDeepBlue);
    background.setColorAt(0.6, kTeal);
    background.setColorAt(1, QColor(0x2f, 0x9c, 0x8a));
    painter.fillPath(frame, background);
    painter.setPen(QPen(QColor(255, 255, 255, 90), 2));
    painter.drawPath(frame);

    // Soft light in the upper left.
    QRadialGradient glow(QPointF(180, 150), 320);
    glow.setColorAt(0, QColor(255, 255, 255, 60));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    painter.save();
    // The clip keeps the glow inside the rounded frame and out of the transparent corners.
    painter.setClipPath(frame);
    painter.fillRect(image.rect(), glow);
    painter.restore();

    // The close spot's cross in the top-right corner.
    painter.setPen(QPen(QColor(255, 255, 255, 200), 2));
    painter.setBrush(QColor(255, 255, 255, 40));
    // A circle of radius 12 around (806, 23), crossed by two strokes reaching 5 pixels from its
    // centre each way.
    painter.drawEllipse(QPointF(806, 23), 12, 12);
    painter.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(801, 18), QPointF(811, 28));
    painter.drawLine(QPointF(811, 18), QPointF(801, 28));

    // The link to the "about" page.
    QFont link(QStringLiteral("DejaVu Sans"), 10);
    link.setUnderline(true);
    painter.setFont(link);
    painter.setPen(QColor(0xd8, 0xef, 0xff));
    // Right-aligned, so the text ends at x 760 whatever its length.
    painter.drawText(QRectF(555, 65, 205, 25), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("www.quillmere.example"));

    // Emblem and product name.
    DrawEmblem(painter, QRectF(70, 120, 150, 150));
    QFont title(QStringLiteral("DejaVu Sans"), 30, QFont::Bold);
    painter.setFont(title);
    painter.setPen(Qt::white);
    // The name is set on two lines, 45 pixels apart.
    painter.drawText(QRectF(60, 290, 300, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vaultion"));
    painter.drawText(QRectF(60, 335, 300, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Mobile"));
    QFont maker(QStringLiteral("DejaVu Sans"), 12);
    painter.setFont(maker);
    painter.setPen(QColor(0xcf, 0xe6, 0xf0));
    painter.drawText(QRectF(62, 392, 300, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("by Quillmere"));
    painter.setPen(QPen(kAccent, 4, Qt::SolidLine, Qt::RoundCap));
    // A short accent stroke under the maker line.
    painter.drawLine(QPointF(64, 425), QPointF(170, 425));

    // The panel behind the agreement page.
    painter.setPen(QPen(QColor(255, 255, 255, 140), 1.5));
    painter.setBrush(QColor(0xee, 0xf2, 0xf5, 235));
    // Nearly opaque, with alpha 235 of 255, so the background barely shows through.
    painter.drawRoundedRect(QRectF(372, 277, 321, 151), 8, 8);

    // The strip behind the hyperlink line.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xd1, 0xe1, 0xc7));
    painter.drawRoundedRect(QRectF(74, 476, 212, 28), 6, 6);
    return image;
}

// `hot` picks green shades and a brighter border; otherwise blue. The 109 x 31 rectangle at (1, 1)
// keeps the 1.2-pixel pen inside the 111 x 33 image.
QImage DrawButtonFace(bool hot)
{
    QImage image = NewImage(111, 33);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient face(0, 0, 0, 33);
    face.setColorAt(0, hot ? QColor(0x8c, 0xd6, 0x5e) : QColor(0x5a, 0xa8, 0xd8));
    face.setColorAt(1, hot ? QColor(0x3f, 0x8f, 0x2a) : QColor(0x1f, 0x5f, 0x96));
    painter.setPen(QPen(QColor(255, 255, 255, hot ? 220 : 150), 1.2));
    painter.setBrush(face);
    painter.drawRoundedRect(QRectF(1, 1, 109, 31), 8, 8);
    return image;
}

QImage DrawProgramIcon(int size)
{
    QImage image = NewImage(size, size);
    QPainter painter(&image);
    // main asks for 32 pixels, where the emblem grid maps one unit to one pixel.
    DrawEmblem(painter, QRectF(0, 0, size, size));
    return image;
}

// A key on a 48-unit square, scaled to the size given.
void DrawKey(QPainter& painter, qreal size)
{
    painter.save();
    // Scaling by size / 48 lets the same coordinates serve the 48-pixel icon (scale 1) and the
    // 42-pixel command image (scale 0.875).
    painter.scale(size / 48.0, size / 48.0);
    painter.setPen(QPen(QColor(0x8a, 0x5a, 0x06), 1.5));
    painter.setBrush(QColor(0xf2, 0xb1, 0x34));
    painter.drawEllipse(QPointF(15, 16), 10, 10);
    // The small white circle sits inside the ring at its upper left.
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(12, 13), 3.5, 3.5);
    painter.setBrush(QColor(0xf2, 0xb1, 0x34));
    // The blade runs diagonally from the ring to (42, 42). The zigzag back through (35, 41) and
    // (32, 44) cuts the key's teeth.
    QPainterPath blade;
    blade.moveTo(22, 22);
    blade.lineTo(42, 42);
    blade.lineTo(39, 45);
    blade.lineTo(35, 41);
    blade.lineTo(32, 44);
    blade.lineTo(29, 41);
    blade.lineTo(19, 25);
    blade.closeSubpath();
    // Drawn after the ring, so the blade's root covers the ring's edge.
    painter.drawPath(blade);
    painter.restore();
}

QImage DrawKeysIcon()
{
    QImage image = NewImage(48, 48);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawKey(painter, 48);
    return image;
}

QImage DrawMakerLogo()
{
    QImage image = NewImage(163, 51);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // A quill over a circle.
    painter.setPen(Qt::NoPen);
    painter.setBrush(kDeepBlue);
    // A radius-20 circle around (25, 25) fits the 51-pixel height. The text box starts at x 50,
    // clear of the circle's right edge at 45.
    painter.drawEllipse(QPointF(25, 25), 20, 20);
    QPainterPath quill;
    quill.moveTo(14, 37);
    quill.cubicTo(20, 22, 28, 12, 38, 9);
    quill.cubicTo(34, 20, 27, 29, 16, 37);
    quill.closeSubpath();
    painter.setBrush(Qt::white);
    painter.drawPath(quill);
    QFont font(QStringLiteral("DejaVu Sans"), 15, QFont::Bold);
    painter.setFont(font);
    painter.setPen(kDeepBlue);
    painter.drawText(QRectF(50, 0, 113, 51), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quillmere"));
    return image;
}

QImage DrawEditionLogo()
{
    QImage image = NewImage(176, 51);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // A 40-pixel box gives the emblem u = 1.25.
    DrawEmblem(painter, QRectF(2, 6, 40, 40));
    // Two lines, so that the name fits the logo's width.
    QFont font(QStringLiteral("DejaVu Sans"), 12, QFont::Bold);
    painter.setFont(font);
    painter.setPen(kTeal.darker(120));
    painter.drawText(QRectF(48, 4, 128, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vaultion"));
    painter.drawText(QRectF(48, 25, 128, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Mobile"));
    return image;
}

// A tile of a bar's face: a gradient band that the themes repeat from left
// to right along the bottom of a bar.
QImage DrawBarFace(bool dock)
{
    // The dock bar's tile is 20 pixels tall, the tool bar's 12; both are 32 wide.
    QImage image = NewImage(32, dock ? 20 : 12);
    QPainter painter(&image);
    QLinearGradient face(0, 0, 0, image.height());
    // The top stop is fully transparent, so the bar's own background shows through the upper part
    // of the tile.
    face.setColorAt(0, QColor(239, 243, 246, 0));
    face.setColorAt(0.6, dock ? QColor(0xc9, 0xd8, 0xe4) : QColor(0xd6, 0xdf, 0xe7));
    face.setColorAt(1, dock ? kTeal : QColor(0x9a, 0xb0, 0xc4));
    painter.fillRect(image.rect(), face);
    return image;
}

// A sheet of paper with a folded corner, the file the commands work on.
void DrawDocument(QPainter& painter, const QRectF& box)
{
    // The fold is 30% of the width: 7.8 pixels for the 26-wide sheet.
    const qreal fold = box.width() * 0.3;
    QPainterPath sheet;
    sheet.moveTo(box.topLeft());
    sheet.lineTo(box.right() - fold, box.top());
    sheet.lineTo(box.right(), box.top() + fold);
    sheet.lineTo(box.bottomRight());
    sheet.lineTo(box.bottomLeft());
    sheet.closeSubpath();
    painter.setPen(QPen(QColor(0x6a, 0x7f, 0x93), 1.2));
    painter.setBrush(Qt::white);
    painter.drawPath(sheet);
    painter.setBrush(QColor(0xdc, 0xe4, 0xec));
    QPainterPath corner;
    corner.moveTo(box.right() - fold, box.top());
    corner.lineTo(box.right() - fold, box.top() + fold);
    corner.lineTo(box.right(), box.top() + fold);
    corner.closeSubpath();
    painter.drawPath(corner);
    painter.setPen(QPen(QColor(0xa8, 0xb8, 0xc8), 1.5));
    // Text lines run every 4.5 pixels from 4 below the fold to 4 above the bottom, inset 4 on each
    // side. For the box at top 2, height 34, they fall at 13.8, 18.3, 22.8, 27.3 and 31.8.
    for (qreal y = box.top() + fold + 4; y < box.bottom() - 4; y += 4.5)
        painter.drawLine(QPointF(box.left() + 4, y), QPointF(box.right() - 4, y));
}

// A padlock whose shackle is closed or swung open.
void DrawPadlock(QPainter& painter, const QRectF& body, bool open)
{
    // Every size follows the body's width. For w = 18, the shackle is 11.52 wide and 14.4 tall and
    // starts 9.9 above the body; opening it shifts it right by 8.1.
    const qreal w = body.width();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0x7a, 0x86, 0x92), w * 0.16, Qt::SolidLine, Qt::RoundCap));
    const qreal shift = open ? w * 0.45 : 0;
    const QRectF arc(body.left() + w * 0.18 + shift, body.top() - w * 0.55, w * 0.64, w * 0.8);
    painter.drawArc(arc, 0, 180 * 16);
    // The right leg runs from the arc's middle to 1 pixel inside the body. An open lock has no
    // left leg, so the shifted arch hangs free.
    painter.drawLine(QPointF(arc.right(), arc.center().y()), QPointF(arc.right(), body.top() + 1));
    if (!open) painter.drawLine(QPointF(arc.left(), arc.center().y()), QPointF(arc.left(), body.top() + 1));
    QLinearGradient metal(body.topLeft(), body.bottomLeft());
    // An open lock is green and a closed one gold.
    metal.setColorAt(0, open ? QColor(0x9e, 0xdb, 0x7a) : QColor(0xf7, 0xc8, 0x55));
    metal.setColorAt(1, open ? QColor(0x4a, 0x9a, 0x2c) : QColor(0xc8, 0x86, 0x12));
    painter.setPen(QPen(open ? QColor(0x2f, 0x6a, 0x1b) : QColor(0x8a, 0x5a, 0x06), 1.2));
    painter.setBrush(metal);
    painter.drawRoundedRect(body, w * 0.12, w * 0.12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x40, 0x2a, 0x06));
    painter.drawEllipse(QPointF(body.center().x(), body.center().y() - w * 0.06), w * 0.1, w * 0.1);
    painter.drawRect(QRectF(body.center().x() - w * 0.04, body.center().y(), w * 0.08, w * 0.22));
}

// The images of the Standard bar's buttons, 48 x 42 each.
QImage DrawCommandImage(int command)
{
    // A command id without a case below yields a fully transparent image.
    QImage image = NewImage(48, 42);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (command) {
    case 10000:  // Encrypt
        DrawDocument(painter, QRectF(6, 2, 26, 34));
        DrawPadlock(painter, QRectF(24, 22, 18, 16), false);
        break;
    case 10001:  // Decrypt
        DrawDocument(painter, QRectF(6, 2, 26, 34));
        DrawPadlock(painter, QRectF(20, 22, 18, 16), true);
        break;
    case 10002: {  // Decrypt to...
        DrawDocument(painter, QRectF(3, 2, 22, 30));
        DrawPadlock(painter, QRectF(14, 22, 14, 13), true);
        // An arrow pointing right, then a folder, at the sheet's right.
        painter.setPen(QPen(QColor(0x1f, 0x7a, 0x8c), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawLine(QPointF(30, 12), QPointF(42, 12));
        painter.drawLine(QPointF(37, 7), QPointF(42, 12));
        painter.drawLine(QPointF(37, 17), QPointF(42, 12));
        painter.setPen(QPen(QColor(0xb0, 0x80, 0x20), 1));
        painter.setBrush(QColor(0xf5, 0xd0, 0x6a));
        painter.drawRoundedRect(QRectF(30, 24, 16, 14), 2, 2);
        painter.drawRect(QRectF(30, 21, 7, 4));
        break;
    }
    case 10012: {  // Settings
        // The origin moves to the image centre. Each tooth is drawn straight up and the painter
        // then turns 45 degrees; eight turns make a full circle and leave the painter unrotated.
        painter.translate(24, 21);
        painter.setPen(QPen(QColor(0x44, 0x55, 0x66), 1));
        painter.setBrush(QColor(0x8a, 0x9b, 0xac));
        for (int tooth = 0; tooth < 8; ++tooth) {
            painter.drawRoundedRect(QRectF(-3.5, -19, 7, 9), 1.5, 1.5);
            painter.rotate(45);
        }
        // The wheel is drawn after the teeth and covers their inner ends.
        painter.drawEllipse(QPointF(0, 0), 13, 13);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(0, 0), 5, 5);
        break;
    }
    case 10013: {  // Change password
        DrawKey(painter, 42);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x12, 0x3b, 0x63));
        painter.drawRoundedRect(QRectF(26, 4, 20, 11), 3, 3);
        painter.setBrush(Qt::white);
        // Three dots at x 30.5, 36 and 41.5, inside the dark box from x 26 to 46.
        for (int star = 0; star < 3; ++star) painter.drawEllipse(QPointF(30.5 + star * 5.5, 9.5), 1.8, 1.8);
        break;
    }
    case 10060: {  // Show the manual
        // The gradient's centre lies up and left of the ball's centre at (24, 21), so the light
        // seems to fall from there.
        QRadialGradient ball(QPointF(20, 14), 22);
        ball.setColorAt(0, QColor(0x5a, 0xa8, 0xd8));
        ball.setColorAt(1, QColor(0x12, 0x3b, 0x63));
        painter.setPen(QPen(QColor(0x0c, 0x2a, 0x47), 1));
        painter.setBrush(ball);
        painter.drawEllipse(QPointF(24, 21), 18, 18);
        QFont mark(QStringLiteral("DejaVu Sans"), 20, QFont::Bold);
        painter.setFont(mark);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(6, 3, 36, 36), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    default: break;
    }
    return image;
}

// The Address bar's one-folder-up image, 16 x 16.
QImage DrawFolderUp()
{
    QImage image = NewImage(16, 16);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xb0, 0x80, 0x20), 1));
    painter.setBrush(QColor(0xf5, 0xd0, 0x6a));
    painter.drawRect(QRectF(1.5, 3.5, 6, 2));
    painter.drawRoundedRect(QRectF(1.5, 5.5, 13, 9), 1, 1);
    // The arrow points up, out of the folder.
    painter.setPen(QPen(QColor(0x12, 0x3b, 0x63), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(8, 13), QPointF(8, 7));
    painter.drawLine(QPointF(5, 10), QPointF(8, 7));
    painter.drawLine(QPointF(11, 10), QPointF(8, 7));
    return image;
}

bool Save(const QImage& image, const QDir& folder, const char* name)
{
    const QString path = folder.filePath(QString::fromLatin1(name));
    // On failure the path is reported on stderr and false is returned, so main can go on with the
    // rest.
    if (image.save(path, "PNG")) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    // Created before the argument check because fonts and text drawing need a GUI application
    // object.
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // Nothing here creates the folder, so a folder that does not exist makes every save fail.
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    bool ok = Save(DrawSplash(), folder, "splash.png");
    // Save runs before `&& ok`, so a failed save does not stop the later ones. It only turns ok to
    // false for good.
    ok = Save(DrawButtonFace(false), folder, "button_normal.png") && ok;
    ok = Save(DrawButtonFace(true), folder, "button_hot.png") && ok;
    ok = Save(DrawProgramIcon(32), folder, "program_icon.png") && ok;
    ok = Save(DrawKeysIcon(), folder, "keys_icon.png") && ok;
    ok = Save(DrawMakerLogo(), folder, "maker_logo.png") && ok;
    ok = Save(DrawEditionLogo(), folder, "edition_logo.png") && ok;
    ok = Save(DrawBarFace(false), folder, "toolbar_face.png") && ok;
    ok = Save(DrawBarFace(true), folder, "dockbar_face.png") && ok;
    // Each command id is paired with the file its image goes to.
    for (const auto& [command, name] :
         {std::pair{10000, "command_encrypt.png"}, std::pair{10001, "command_decrypt.png"},
          std::pair{10002, "command_decrypt_to.png"}, std::pair{10012, "command_settings.png"},
          std::pair{10013, "command_change_password.png"}, std::pair{10060, "command_show_manual.png"}})
        ok = Save(DrawCommandImage(command), folder, name) && ok;
    ok = Save(DrawFolderUp(), folder, "command_folder_up.png") && ok;
    // Returns 0 when every image was written, 1 when any save failed, and 2 on a usage error.
    return ok ? 0 : 1;
}
