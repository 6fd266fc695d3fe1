/*
 * Makes an RSA key and a certificate signed with that same key in memory, all in the constructor;
 * pem() later encodes the finished certificate as text.
 */
#include "tests/browser/TestCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace tirel::testing {

TestCertificate::TestCertificate() {
    key_ = EVP_RSA_gen(2048);
    certificate_ = X509_new();
    if (!key_ || !certificate_) throw std::runtime_error("no certificate could be made");
    // Versions count from zero, so 2 means X.509 v3, the version that allows the extension added
    // below.
    X509_set_version(certificate_, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate_), 1);
    // Starts a minute in the past, so a slightly slower clock still finds it valid.
    X509_gmtime_adj(X509_getm_notBefore(certificate_), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate_), 24 * 60 * 60);
    X509_set_pubkey(certificate_, key_);
    X509_NAME* name = X509_get_subject_name(certificate_);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate_, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate_, certificate_, nullptr, nullptr, 0);
    // Clients match an IP address against this entry's IP form, not a DNS name. X509_add_ext
    // stores a copy, hence the free.
    if (X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1")) {
        X509_add_ext(certificate_, san, -1);
        X509_EXTENSION_free(san);
    }
    // Signing comes last because the signature covers every field set above.
    if (!X509_sign(certificate_, key_, EVP_sha256())) throw std::runtime_error("the certificate could not be signed");
}

TestCertificate::~TestCertificate() {
    X509_free(certificate_);
    EVP_PKEY_free(key_);
}

std::string TestCertificate::pem() const {
    BIO* out = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(out, certificate_);
    char* data = nullptr;
    // data points into the BIO's own buffer, without a terminating zero: copy it by size before
    // BIO_free.
    const long size = BIO_get_mem_data(out, &data);
    std::string text(data, static_cast<size_t>(size));
    BIO_free(out);
    return text;
}

}  // namespace tirel::testing
