// SPDX-License-Identifier: MIT
// The text of a backend.conf, and the addresses the settings it gives lead to: plain http
// only ever to this machine, so the key never crosses a network in the clear.
#include "relay/backend_conf.h"

#include "fuzz_check.h"
#include "relay/backend_settings.h"

#include <QHostAddress>

using namespace thrumlet;
using thrumlet::fuzz::expect;
using namespace Qt::StringLiterals;

namespace {

bool isSecureOrLocal(const QUrl& url) {
    const QString host = url.host();
    return url.scheme() == u"wss" || url.scheme() == u"https" ||
           host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0 ||
           QHostAddress(host).isLoopback();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const BackendConf conf = parseBackendConf(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)),
        BackendSettings::defaults());
    if (conf.badLine != 0)
        return 0;
    if (const auto url = conf.settings.websocketURL())
        expect(isSecureOrLocal(*url), "the channel is encrypted or on this machine");
    if (const auto url = conf.settings.rpcURL(u"take_thumps"_s))
        expect(isSecureOrLocal(*url), "remote calls are encrypted or on this machine");
    // Such a path is refused before the disk is touched: Qt would walk a directory tree.
    if (QString problem; hasControlCharacter(conf.settings.caFile))
        expect(!readCaFile(conf.settings.caFile, &problem) && !problem.isEmpty(),
               "a ca= path with a control character is never read");
    return 0;
}
