// SPDX-License-Identifier: MIT
#include "test_ca.h"

#include "child_process.h"

#include <fstream>
#include <stdexcept>
#include <sys/wait.h>
#include <vector>

namespace thrumlet::server {
namespace {

// Makes a short-lived certificate authority and server certificates by running the openssl
// command. The constructor creates a directory holding the authority's key and certificate; issue
// signs leaves with them, while selfSigned needs only the directory. The destructor removes that
// directory, so returned paths are good only while the TestCa lives.
const std::vector<std::string> newKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                         "-nodes"};

std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

} // namespace

void runOpenssl(const std::vector<std::string>& arguments) {
    // The second "openssl" becomes $0, so the arguments start at $1, and the quoted $@ keeps
    // "/CN=Thrumlet Test CA" one argument. Sending stderr to stdout puts openssl's error text into
    // the exception.
    std::vector<std::string> command = {"/bin/sh", "-c", "exec openssl \"$@\" 2>&1", "openssl"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ChildProcess process(command);
    const int status = process.waitForExit(std::chrono::seconds(30));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("openssl failed: " + process.output());
}

TestCa::TestCa() {
    std::string pattern = (std::filesystem::temp_directory_path() / "thrumlet-ca-XXXXXX").string();
    directory_ = ::mkdtemp(pattern.data());
    runOpenssl(
        joined(joined({"req", "-x509"}, newKey),
               {"-keyout", (directory_ / "ca.key").string(), "-out", certificate(), "-days", "2",
                "-subj", "/CN=Thrumlet Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign"}));
}

TestCa::~TestCa() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

// The name must not be "ca", which the authority's own files use. Repeating a name overwrites the
// earlier files.
CertificateFiles TestCa::issue(const std::string& name, const std::string& altNames) const {
    const auto base = directory_ / name;
    const std::string request = base.string() + ".csr";
    const std::string extensions = base.string() + ".ext";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // openssl reads it. The signing step takes the alternative names from here; the request
    // carries only the common name.
    std::ofstream(extensions) << "subjectAltName=" << altNames << "\n"
                              << "extendedKeyUsage=serverAuth\n";
    runOpenssl(joined({"req"}, joined(newKey, {"-keyout", base.string() + ".key", "-out", request,
                                               "-subj", "/CN=" + name})));
    runOpenssl({"x509", "-req", "-in", request, "-CA", certificate(), "-CAkey",
                (directory_ / "ca.key").string(), "-CAcreateserial", "-out",
                base.string() + ".leaf.pem", "-days", "2", "-extfile", extensions});
    {
        // The inner scope closes and flushes the chain before the caller gets its path.
        std::ofstream chain(base.string() + ".pem");
        chain << std::ifstream(base.string() + ".leaf.pem").rdbuf()
              << std::ifstream(certificate()).rdbuf();
    }
    return {base.string() + ".pem", base.string() + ".key"};
}

CertificateFiles TestCa::selfSigned(const std::string& name, const std::string& altNames) const {
    const auto base = directory_ / name;
    runOpenssl(joined(joined({"req", "-x509"}, newKey),
                      {"-keyout", base.string() + ".key", "-out", base.string() + ".pem", "-days",
                       "2", "-subj", "/CN=" + name, "-addext", "subjectAltName=" + altNames}));
    return {base.string() + ".pem", base.string() + ".key"};
}

} // namespace thrumlet::server
