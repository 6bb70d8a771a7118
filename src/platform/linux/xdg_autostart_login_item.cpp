// SPDX-License-Identifier: MIT
#include "platform/linux/xdg_autostart_login_item.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

// Backslash, tab, line breaks: the escapes of a desktop entry string value.
QString escapeStringValue(const QString& value) {
    // A single pass over the original characters, so the backslashes added here are not escaped
    // again.
    QString escaped;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\':
            escaped += u"\\\\"_s;
            break;
        case u'\n':
            escaped += u"\\n"_s;
            break;
        case u'\t':
            escaped += u"\\t"_s;
            break;
        case u'\r':
            escaped += u"\\r"_s;
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Exact lower-case match apart from outer spaces. This is not the opposite of isTrue: an empty or
// odd value is neither, and so leaves the entry enabled.
bool isFalse(const QString& value) {
    return value.trimmed().compare(u"false"_s) == 0;
}
bool isTrue(const QString& value) {
    return value.trimmed().compare(u"true"_s) == 0;
}

// Keeps no state beyond the two paths: the file itself is the setting, read anew by each status
// call, so changes made by the desktop or by hand are seen. Registering and unregistering return
// nothing on success and a readable reason on failure.
class XdgAutostartLoginItem final : public LoginItem {
public:
    XdgAutostartLoginItem(QString directory, QString executable)
        : directory_(std::move(directory)), executable_(std::move(executable)) {}

    std::optional<QString> registerItem() override {
        if (!QDir().mkpath(directory_))
            return QCoreApplication::translate("LoginItem", "the folder %1 could not be created")
                .arg(directory_);
        // Written to a temporary file and put in place by commit, so a failure leaves an existing
        // entry as it was. Commit also reports an earlier failed write.
        QSaveFile file(entryPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
            return file.errorString();
        file.write(entryText().toUtf8());
        if (!file.commit())
            return file.errorString();
        return std::nullopt;
    }

    std::optional<QString> unregisterItem() override {
        QFile file(entryPath());
        if (!file.exists())
            return QCoreApplication::translate("LoginItem", "there is no autostart entry at %1")
                .arg(file.fileName());
        if (!file.remove())
            return file.errorString();
        return std::nullopt;
    }

    LoginItemStatus status() override {
        QFile file(entryPath());
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return LoginItemStatus::notRegistered;
        QString tryExec;
        bool inMainGroup = false;
        QTextStream lines(&file);
        for (QString line; lines.readLineInto(&line);) {
            // Keys count only inside the main group; the same key under another heading, such as
            // an action's, is ignored.
            if (line.startsWith(u'[')) {
                inMainGroup = line.trimmed() == u"[Desktop Entry]"_s;
                continue;
            }
            const qsizetype equals = line.indexOf(u'=');
            if (!inMainGroup || equals < 0)
                continue;
            const QString key = line.left(equals).trimmed();
            // Only the first equals sign divides, so a path containing one stays whole.
            const QString value = line.mid(equals + 1);
            // Returns at once, so a switched-off entry is not registered even if its program is
            // gone, whichever line comes first.
            if ((key == u"Hidden"_s && isTrue(value)) ||
                (key == u"X-GNOME-Autostart-enabled"_s && isFalse(value)))
                return LoginItemStatus::notRegistered;
            if (key == u"TryExec"_s)
                tryExec = value.trimmed();
        }
        // Judged after the whole file has been read, since a later line may still switch the entry
        // off. Without a TryExec line the program is not checked.
        if (!tryExec.isEmpty() && !QFileInfo(unescape(tryExec)).isExecutable())
            return LoginItemStatus::notFound;
        return LoginItemStatus::enabled;
    }

private:
    QString entryPath() const { return directory_ + u"/thrumlet.desktop"_s; }

    // The path goes in twice with different escaping: Exec is a command line and needs quoting
    // too, while TryExec is a plain string value. Both are filled in by one arg call, so a %2
    // within the path is not taken for a placeholder.
    QString entryText() const {
        return u"[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Thrumlet\n"
               "Comment=Feel each other's presence from a distance\n"
               "Exec=%1\n"
               "TryExec=%2\n"
               "Icon=thrumlet\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n"_s.arg(desktopExecArgument(executable_),
                                                        escapeStringValue(executable_));
    }

    // Undoes escapeStringValue, and also reads \s as a space, which that never writes. Going left
    // to right in pairs keeps an escaped backslash followed by n from becoming a line break. An
    // unknown escape loses its backslash; a lone one at the end stays.
    static QString unescape(const QString& value) {
        QString plain;
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (value[i] != u'\\' || i + 1 == value.size()) {
                plain += value[i];
                continue;
            }
            const QChar next = value[++i];
            plain += next == u'n'   ? u'\n'
                     : next == u't' ? u'\t'
                     : next == u'r' ? u'\r'
                     : next == u's' ? u' '
                                    : next;
        }
        return plain;
    }

    QString directory_;
    QString executable_;
};

} // namespace

std::unique_ptr<LoginItem> xdgAutostartLoginItem(QString autostartDirectory, QString executable) {
    return std::make_unique<XdgAutostartLoginItem>(std::move(autostartDirectory),
                                                   std::move(executable));
}

// Two layers, the inner one first: quoting for the command line, then escaping as a string value.
// The argument /opt/a b$c becomes "/opt/a b\$c" with its quotes, and then "/opt/a b\\$c" in the
// file.
QString desktopExecArgument(const QString& argument) {
    static const QString reserved = u" \t\n\"'\\><~|&;$*?#()`"_s;
    QString quoted;
    // An empty argument is written as a pair of quotes, or it would vanish from the command line.
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument) {
        if (reserved.contains(c))
            needsQuotes = true;
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // A single percent sign would start a field code such as %f.
    quoted.replace(u"%"_s, u"%%"_s);
    if (needsQuotes)
        quoted = u'"' + quoted + u'"';
    // Must come last, because a reader undoes the string escapes before it looks at the quotes.
    return escapeStringValue(quoted);
}

} // namespace thrumlet
