#include "ScriptPrelude.h"

#include <QFile>

QString ScriptPrelude() {
    // Read once: the text is compiled in and never changes while running.
    static const QString text = [] {
        QFile file(QStringLiteral(":/PRELUDE"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("The script prelude is missing from the compiled-in resources");
        return QString::fromUtf8(file.readAll());
    }();
    return text;
}
