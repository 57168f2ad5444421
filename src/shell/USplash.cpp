/*
 * Builds the frameless, always-on-top splash window: a picture over a dark blue background, with
 * the application title in a white bar at its foot, centred on the primary screen. The constructor
 * lays out the widgets and then calls FormCreate. FormCreate derives the title from the
 * executable's base name, stores it in a function-local static read through AppTitle, and loads
 * the first embedded SPLASH_ picture that exists. A PNG goes through the image list into an
 * unscaled top-left label; any other format is stretched into the full-width label, and Picture
 * returns whichever one is shown.
 */
#include "USplash.h"

#include "DTools.h"
#include "UImages.h"
#include "UReflection.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace {

// Created on first call and kept for the whole run, so the title outlives the splash window; empty
// until SetAppTitle is first called.
QString& StoredAppTitle() {
    static QString title;
    return title;
}

} // namespace

TfrmSplash::TfrmSplash(const QString& executablePath, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("frmSplash"));
    MarkAsWindow(this);
    setFixedSize(ClientWidth, ClientHeight);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(0x1B, 0x35, 0x56));
    setPalette(background);

    img = new QLabel(this);
    img->setObjectName(QStringLiteral("img"));
    img->setGeometry(0, 0, ClientWidth, PictureHeight);
    img->setScaledContents(true);

    imgl = new TImageList(ClientWidth - 1, PictureHeight, this);
    imgl->setObjectName(QStringLiteral("imgl"));

    imgPNG = new QLabel(this);
    imgPNG->setObjectName(QStringLiteral("imgPNG"));
    // Sized to the image list rather than the client area, and not scaled, so a PNG is shown at
    // the list's size from the top-left corner.
    imgPNG->setGeometry(0, 0, imgl->Width(), imgl->Height());
    imgPNG->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    imgPNG->hide();

    // The title is drawn over the foot of the picture.
    lbTitle = new QLabel(QStringLiteral("lbTitle"), this);
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    lbTitle->setGeometry(0, ClientHeight - TitleHeight, ClientWidth, TitleHeight);
    lbTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lbTitle->setContentsMargins(12, 0, 12, 0);
    lbTitle->setStyleSheet(QStringLiteral("color: white;"));
    QFont font = lbTitle->font();
    font.setPixelSize(22);
    font.setBold(true);
    lbTitle->setFont(font);
    // Keeps the title above both picture labels, which also cover the foot of the window.
    lbTitle->raise();

    // With no primary screen the window keeps its default position; otherwise its centre is moved
    // onto the centre of the screen's available area.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FormCreate(executablePath);
}

QString TfrmSplash::AppTitle() {
    return StoredAppTitle();
}

void TfrmSplash::SetAppTitle(const QString& title) {
    // Kept here only: handed to Qt as the display name, it would be added to
    // the title of every window.
    StoredAppTitle() = title;
}

QString TfrmSplash::TitleOfExecutable(const QString& executablePath) {
    // completeBaseName drops only the last suffix, so "/opt/Stock.v2.bin" gives " Stock.v2", with
    // the leading space kept in both the label and the stored title.
    return u' ' + QFileInfo(executablePath).completeBaseName();
}

bool TfrmSplash::PngVisible() const {
    return !imgPNG->isHidden();
}

QPixmap TfrmSplash::Picture() const {
    // Follows whichever label LoadPicture left visible; with no picture loaded, this is the
    // hidden-PNG branch and returns the plain label's pixmap, which is null.
    return PngVisible() ? imgl->Picture(0) : img->pixmap();
}

void TfrmSplash::FormCreate(const QString& executablePath) {
    const QString title = TitleOfExecutable(executablePath);
    lbTitle->setText(title);
    SetAppTitle(title);
    LoadPicture();
}

void TfrmSplash::LoadPicture() {
    // The resource name comes from the extension without its dot, upper-cased: ".png" looks for
    // ":/SPLASH_PNG". Only the first existing resource is used; a later one is not tried, even if
    // the first fails to decode.
    for (const char* extension : PictureExtensions) {
        const QString ext = QLatin1String(extension);
        QFile resource(QStringLiteral(":/SPLASH_") + ext.mid(1).toUpper());
        if (!resource.exists())
            continue;
        // The picture is decoded from memory, by its extension's format.
        QPixmap picture;
        if (resource.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = resource.readAll();
            // The extension is given as a format hint; if that fails, Qt guesses the format from
            // the bytes.
            if (!picture.loadFromData(bytes, ext.mid(1).toLatin1().constData()))
                picture.loadFromData(bytes);
        }
        // A picture that does not decode leaves the window as designed.
        if (picture.isNull())
            return;
        // A PNG is stored in the image list and shown from there, so Picture returns the list's
        // copy.
        if (ext == u".png") {
            imgl->Clear();
            imgl->Add(picture);
            imgPNG->setPixmap(imgl->Picture(0));
            imgPNG->show();
            img->hide();
        } else {
            imgPNG->hide();
            img->setPixmap(picture);
            img->show();
        }
        return;
    }
}
