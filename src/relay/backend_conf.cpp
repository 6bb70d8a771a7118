// SPDX-License-Identifier: MIT
#include "relay/backend_conf.h"

#include <QList>

namespace thrumlet {

namespace {

// Reads settings line by line over a copy of the fallback: a setting without a line keeps its
// fallback value, and a repeated one takes its last line. One unknown line discards everything
// read so far.
QString trimmedBase(QString url) {
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

} // namespace

BackendConf parseBackendConf(const QByteArray& text, const BackendSettings& fallback) {
    BackendConf conf{fallback};
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString line = QString::fromUtf8(lines[index]).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u"url="))
            conf.settings.supabaseURL = trimmedBase(line.mid(4).trimmed());
        else if (line.startsWith(u"key="))
            conf.settings.supabaseKey = line.mid(4).trimmed();
        else if (line.startsWith(u"ca="))
            conf.settings.caFile = line.mid(3).trimmed();
        else
            return BackendConf{fallback, index + 1};
    }
    return conf;
}

} // namespace thrumlet
