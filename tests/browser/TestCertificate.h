#pragma once

#include <string>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace tirel::testing {

// A self-signed certificate for 127.0.0.1 with its key, made afresh (valid for a day), for a
// test's own HTTPS server; the web engine is told to trust it for that host. Owns both.
class TestCertificate {
public:
    TestCertificate();
    ~TestCertificate();
    TestCertificate(const TestCertificate&) = delete;
    TestCertificate& operator=(const TestCertificate&) = delete;

    X509* certificate() const { return certificate_; }
    EVP_PKEY* key() const { return key_; }
    // The certificate in PEM form.
    std::string pem() const;

private:
    X509* certificate_ = nullptr;
    EVP_PKEY* key_ = nullptr;
};

}  // namespace tirel::testing
