// The pictures of reports: the format found from a picture's first bytes,
// and the opaque bitmap the document draws it on.

#include "FuzzSupport.h"
#include "UReportDocument.h"

#include <QImage>

// The application is made before any input, so every picture is decoded under the one offscreen
// application.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartGuiApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::Bytes(data, size);
    // Only the first 64 bytes go into the failure text, in hex, which keeps the report short for
    // large inputs.
    const QString input = QString::fromLatin1(bytes.left(64).toHex());
    const QString format = DetectPictureFormat(bytes);
    static const QStringList known = {QStringLiteral(".png"), QStringLiteral(".jpeg"),
                                      QStringLiteral(".bmp"), QStringLiteral(".gif"),
                                      QStringLiteral(".tif"), QStringLiteral(".ico"),
                                      QStringLiteral(".wmf")};
    FUZZ_CHECK(format.isEmpty() || known.contains(format), input + u' ' + format);
    // An input under 44 bytes must get no format at all, whatever its first bytes.
    FUZZ_CHECK(size >= 44 || format.isEmpty(), input);
    // Each input is drawn under its detected format and again as PNG, so an empty or wrong
    // extension is exercised too; a picture that is drawn must come back as opaque RGB888.
    for (const QString& extension : {format, QStringLiteral(".png")}) {
        const QImage picture = ReportPicture(bytes, extension);
        FUZZ_CHECK(picture.isNull() || picture.format() == QImage::Format_RGB888, input);
    }
    return 0;
}
