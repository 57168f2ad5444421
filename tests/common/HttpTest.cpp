/*
 * Tests the web helpers. DecodeHttpText turns a response body into text using its Content-Type and
 * its own bytes. HttpAddress encodes a typed address and rejects non-web schemes, bare paths and
 * scheme-less names. HttpGet, given a file address, returns nothing and reports failure.
 */
#include "UHttp.h"

#include <gtest/gtest.h>

TEST(Http, BodiesAreDecodedByTheirDeclaredOrSniffedCharset) {
    // The cases trace the precedence: a byte-order mark first, then the header's charset, then a
    // meta element or XML declaration, then UTF-8 validity, with Windows-1252 last.
    const struct {
        const char* contentType;
        QByteArray body;
        QString text;
    } cases[] = {
        // The header decides; Latin-1 is read as its Windows superset.
        {"text/html; charset=ISO-8859-1", "caf\xe9 \x80", u"café €"_qs},
        {"text/plain;charset=\"windows-1252\"", "\xe9t\xe9", u"été"_qs},
        {"text/html; charset=utf-8", "<meta charset=latin1>\xc3\xa9", u"<meta charset=latin1>é"_qs},
        // Else a meta element or an XML declaration near the start.
        {"text/html", "<html><META CHARSET='windows-1252'>\xe9",
         u"<html><META CHARSET='windows-1252'>é"_qs},
        {"", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\xe0",
         u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">à"_qs},
        {"text/xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><a>\xa4</a>",
         u"<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><a>€</a>"_qs},
        // Else UTF-8 when the bytes are valid UTF-8, Windows-1252 otherwise.
        {"text/plain", "\xc3\xa9t\xc3\xa9", u"été"_qs},
        {"application/octet-stream",
         "Gr\xfc\xdf"
         "e \x93ok\x94",
         u"Grüße “ok”"_qs},
        // An unknown charset falls back to sniffing; a byte-order mark wins.
        {"text/plain; charset=x-unknown", "\xe9", u"é"_qs},
        {"text/plain; charset=iso-8859-1", "\xEF\xBB\xBF\xc3\xa9", u"é"_qs},
        {"text/plain", QByteArray("\xFF\xFEO\0K\0", 6), u"OK"_qs},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeHttpText(c.body, c.contentType), c.text) << c.body.toStdString();
}

TEST(Http, AddressesAreEncodedAsABrowserWouldAndOnlyWebSchemesPass) {
    // Each pair is the typed text and the encoded address expected, empty when the result is
    // invalid. Spaces and bars are percent-encoded, a lone % becomes %25 while %41 is decoded, the
    // text is trimmed, the scheme and host are lowercased, and a non-ASCII host becomes punycode.
    const std::pair<const char*, const char*> cases[] = {
        {"http://h.fr/meteo?c=Saint Etienne|42", "http://h.fr/meteo?c=Saint%20Etienne%7C42"},
        {"https://h.fr/a b/é?q=10% de remise&r=%41",
         "https://h.fr/a%20b/%C3%A9?q=10%25%20de%20remise&r=A"},
        {" HTTP://Exämple.FR/x ", "http://xn--exmple-cua.fr/x"},
        {"file:///etc/passwd", ""},
        {"data:text/plain,abc", ""},
        {"qrc:/script/prelude.js", ""},
        {"ftp://h.fr/a", ""},
        {"/etc/passwd", ""},
        {"www.example.com", ""},
        {"http://", ""},
    };
    for (const auto& [typed, sent] : cases) {
        const QUrl address = HttpAddress(QString::fromUtf8(typed));
        EXPECT_EQ((address.isValid() ? address.toEncoded() : QByteArray()).toStdString(), sent);
    }
    // ok starts true, so the test shows that HttpGet clears it when it refuses a file address.
    bool ok = true;
    EXPECT_TRUE(HttpGet(QStringLiteral("file:///etc/hostname"), &ok).isEmpty());
    EXPECT_FALSE(ok);
}
