#pragma once
// Shared pieces of the fuzz targets: a check that stops the run with the
// failing property, and the application object some parsers need.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

// Stops the run: libFuzzer keeps the input that broke the property.
[[noreturn]] inline void Fail(const char* what, const QString& detail = {}) {
    fprintf(stderr, "property broken: %s\n%s\n", what, qPrintable(detail));
    abort();
}

inline QByteArray Bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

inline QString Text(const uint8_t* data, size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A GUI application on the offscreen platform, for targets that use pictures,
// palettes or widgets. Made once, on the first call.
void StartGuiApplication();

// Sets the clock of the Jet functions and date parsers to a fixed moment, so
// that what a target does with an input does not depend on the day.
void FixClock();

} // namespace fuzz

#define FUZZ_CHECK(condition, detail)                                                              \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::fuzz::Fail(#condition, detail);                                                      \
    } while (false)
