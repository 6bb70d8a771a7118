// SPDX-License-Identifier: MIT
#pragma once
// A throw-away certificate authority made with the openssl command, and leaf certificates
// it signs, in a temporary directory that goes with the object.
#include <filesystem>
#include <string>
#include <vector>

namespace thrumlet::server {

struct CertificateFiles {
    std::string chain; // leaf then issuer, PEM
    std::string key;
};

class TestCa {
public:
    TestCa();
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    // The CA certificate, as a client would trust it.
    std::string certificate() const { return (directory_ / "ca.pem").string(); }
    // A leaf for the given subjectAltName list ("DNS:localhost,IP:127.0.0.1"); name picks
    // the files and the common name, so two leaves can be told apart.
    CertificateFiles issue(const std::string& name, const std::string& altNames) const;
    // A certificate that signs itself: no client trusts it.
    CertificateFiles selfSigned(const std::string& name, const std::string& altNames) const;
    const std::filesystem::path& directory() const { return directory_; }

private:
    std::filesystem::path directory_;
};

// Runs openssl with the arguments; throws with its output when it fails.
void runOpenssl(const std::vector<std::string>& arguments);

} // namespace thrumlet::server
