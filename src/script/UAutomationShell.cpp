// WScript.Shell: running programs, message boxes and the environment.
//
// Run takes a Windows command line: the program and its arguments, double
// quotes grouping words. The program is started directly, never through a
// shell, so what a command line holds is never read as further commands,
// redirections or variables, just as on Windows. A line that starts with
// "cmd /c" (or "cmd.exe /c", "/k") asks for the command interpreter: the rest
// of the line, as written, is run by /bin/sh -c. A line naming no program
// but a document or web address opens it with the desktop's opener. The
// window style is accepted and has no effect here.

#include "DTools.h"
#include "UAutomation.h"
#include "UUserReports.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <optional>

namespace {

// The words of a command line: blanks separate words, double quotes group
// them, and a doubled quote inside quotes is a quote.
QStringList SplitCommandLine(const QString& line) {
    QStringList words;
    QString word;
    bool quoted = false;
    bool inWord = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'"') {
            if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
                word += u'"';
                ++i;
            } else {
                quoted = !quoted;
            }
            inWord = true;
        } else if (!quoted && (c == u' ' || c == u'\t')) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

// The rest of a command line after its first `count` words, as written.
QString RestOfLine(const QString& line, int count) {
    static const QRegularExpression word(QStringLiteral("^\\s*(\"[^\"]*\"|\\S+)"));
    QString rest = line;
    for (int i = 0; i < count; ++i) {
        const QRegularExpressionMatch match = word.match(rest);
        if (!match.hasMatch())
            return {};
        rest = rest.mid(match.capturedEnd());
    }
    return rest.trimmed();
}

QString ProgramPath(const QString& name) {
    QString local = name;
    local.replace(u'\\', u'/');
    if (local.contains(u'/')) {
        const QFileInfo info(local);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    QString found = QStandardPaths::findExecutable(local);
    if (found.isEmpty() && local.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        found = QStandardPaths::findExecutable(local.chopped(4));
    return found;
}

class TShellObject : public TAutomationObject {
public:
    explicit TShellObject(TAutomationContext context)
        : TAutomationObject({"Run", "Popup", "ExpandEnvironmentStrings"}, {"CurrentDirectory"},
                            std::move(context)) {}

protected:
    void Call(const QString& name, const TScriptArgs& args, TScriptValue& result) override {
        if (name == u"Run")
            result = TScriptValue::FromNumber(Run(Text(args, 0), Bool(args, 2, false)));
        else if (name == u"Popup")
            result = TScriptValue::FromNumber(Popup(Text(args, 0), Int(args, 3, 0)));
        else if (name == u"ExpandEnvironmentStrings")
            result = TScriptValue::FromText(Expand(Text(args, 0)));
    }

    void Get(const QString&, TScriptValue& result) override {
        result = TScriptValue::FromText(QDir::currentPath());
    }

    void Put(const QString&, const TScriptValue& value) override {
        QString path = value.ToText();
        path.replace(u'\\', u'/');
        if (!QDir::setCurrent(path))
            Fail("msgPathNotFound", {value.ToText()});
    }

private:
    static int Run(const QString& line, bool wait) {
        const QStringList words = SplitCommandLine(line);
        if (words.isEmpty())
            Fail("msgInvalidArgument");
        QString program;
        QStringList arguments;
        const QString first = words.first().toLower();
        if ((first == u"cmd" || first == u"cmd.exe") && words.size() > 1 &&
            (words[1].compare(u"/c", Qt::CaseInsensitive) == 0 ||
             words[1].compare(u"/k", Qt::CaseInsensitive) == 0)) {
            program = QStringLiteral("/bin/sh");
            arguments = {QStringLiteral("-c"), RestOfLine(line, 2)};
        } else {
            program = ProgramPath(words.first());
            arguments = words.mid(1);
        }
        if (program.isEmpty()) {
            // A document or a web address: the desktop opens it.
            QString target = words.first();
            const QUrl url(target);
            if (url.scheme().size() > 1 || QFileInfo::exists(target.replace(u'\\', u'/'))) {
                RunProgram(words.size() == 1 ? target : line);
                return 0;
            }
            Fail("msgFileNotFound", {words.first()});
        }
        if (!wait) {
            if (!QProcess::startDetached(program, arguments))
                Fail("msgFileNotFound", {words.first()});
            return 0;
        }
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.setInputChannelMode(QProcess::ForwardedInputChannel);
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                loop.quit();
        });
        process.start(program, arguments);
        if (!process.waitForStarted())
            Fail("msgFileNotFound", {words.first()});
        // The window is painted meanwhile; the user's input waits, as the
        // script does.
        if (process.state() != QProcess::NotRunning)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // The button groups of a popup (type & 15) answered with the two buttons
    // of a confirmation: the numbers given for Yes and for No.
    static int Popup(const QString& text, int type) {
        const int buttons = type & 15;
        const int icon = type & 0xF0;
        struct TAnswers {
            int Yes, No;
        };
        TAnswers answers{1, 1};
        switch (buttons) {
        case 1: // OK, Cancel
            answers = {1, 2};
            break;
        case 2: // Abort, Retry, Ignore
            answers = {4, 3};
            break;
        case 3: // Yes, No, Cancel
        case 4: // Yes, No
            answers = {6, 7};
            break;
        case 5: // Retry, Cancel
            answers = {4, 2};
            break;
        default: // OK
            ScriptReports().ScriptMessage(text,
                                          icon == 16 ? TMsgKind::Error : TMsgKind::Information);
            return 1;
        }
        return ScriptReports().ScriptMessage(text, TMsgKind::Confirmation) == TMsgResult::Yes
                   ? answers.Yes
                   : answers.No;
    }

    // %NAME% becomes the value of the environment variable NAME, its letter
    // case ignored as on Windows; TEMP, TMP, USERPROFILE and USERNAME have
    // their Linux equivalents when not set. Other names stay as written.
    static QString Expand(const QString& text) {
        static const QRegularExpression variable(QStringLiteral("%([^%]+)%"));
        const QStringList environment = QProcess::systemEnvironment();
        QString out;
        qsizetype at = 0;
        for (auto it = variable.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            out += text.mid(at, match.capturedStart() - at);
            out += EnvironmentValue(environment, match.captured(1)).value_or(match.captured(0));
            at = match.capturedEnd();
        }
        return out + text.mid(at);
    }
    static std::optional<QString> EnvironmentValue(const QStringList& environment,
                                                   const QString& name) {
        const QString prefix = name + u'=';
        for (const QString& entry : environment)
            if (entry.startsWith(prefix, Qt::CaseInsensitive))
                return entry.mid(prefix.size());
        const QString upper = name.toUpper();
        if (upper == u"TEMP" || upper == u"TMP")
            return QDir::toNativeSeparators(QDir::tempPath());
        if (upper == u"USERPROFILE")
            return QDir::homePath();
        if (upper == u"USERNAME")
            return qEnvironmentVariable("USER");
        return std::nullopt;
    }
};

} // namespace

std::shared_ptr<IScriptDispatch> CreateShellObject(const TAutomationContext& context) {
    return std::make_shared<TShellObject>(context);
}
