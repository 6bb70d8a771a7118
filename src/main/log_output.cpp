// SPDX-License-Identifier: MIT
#include "main/log_output.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstring>

namespace thrumlet {

namespace {

QtMessageHandler qtHandler = nullptr;

void writeMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!context.category || std::strncmp(context.category, "thrumlet.", 9) != 0) {
        qtHandler(type, context, message);
        return;
    }
    const QByteArray line = qFormatLogMessage(type, context, message).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fflush(stdout);
}

} // namespace

void installLogOutput() {
    // The bare message keeps every line as it was; QT_MESSAGE_PATTERN still overrides it.
    qSetMessagePattern(QStringLiteral("%{message}"));
    qtHandler = qInstallMessageHandler(writeMessage);
}

} // namespace thrumlet
