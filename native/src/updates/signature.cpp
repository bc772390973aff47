/*
 * Checks a detached CMS signature over a file against one pinned certificate and returns the
 * signer's subject with the file's digest in hex. verify_signature loads the signature, builds a
 * store holding just the pin, streams the file through CMS_verify once and then requires the
 * signer to be marked for code signing. Failures become short texts: reason_from_errors combines
 * OpenSSL's error queue with chain_error, which note_chain_error fills during the verification.
 * Both are per-thread state and are reset at the start of each call.
 */
#include "updates/signature.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <fmt/format.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "platform/facility_names.h"
#include "updates/subject_name.h"

namespace bq::updates {
namespace {

constexpr std::size_t signature_cap = 65536;

// The free function is a template argument, so the unique_ptr stores no function pointer beside
// the object.
template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Cms = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using Store = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;

const std::string not_signed = "it isn't signed";

std::string untrusted() { return std::string(platform::signature_checker_name) + " doesn't trust the certificate"; }

// The verify error of the signer's chain, caught as the store reports it.
thread_local int chain_error = X509_V_OK;

// OpenSSL calls this for successes too. Only the first failure is kept, and `ok` goes back
// unchanged so that the callback never overrides the verdict.
int note_chain_error(int ok, X509_STORE_CTX* context) {
  if (!ok && chain_error == X509_V_OK) chain_error = X509_STORE_CTX_get_error(context);
  return ok;
}

// Empties the queue, oldest error first, so `code` ends as the most recent one. A chain error
// takes precedence over changed content, and the bare code is the last resort.
std::string reason_from_errors() {
  bool content = false;
  unsigned long code = 0;
  while (unsigned long error = ERR_get_error()) {
    if (ERR_GET_LIB(error) == ERR_LIB_CMS && ERR_GET_REASON(error) == CMS_R_CONTENT_VERIFY_ERROR) content = true;
    code = error;
  }
  switch (chain_error) {
    case X509_V_OK: break;
    case X509_V_ERR_CERT_HAS_EXPIRED: return "the certificate has expired";
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_SIGNATURE_FAILURE: return untrusted();
    default: return fmt::format("{} says 0x{:08X}", platform::hashing_library_name, static_cast<unsigned>(chain_error));
  }
  if (content) return "the file was changed after it was signed";
  return fmt::format("{} says 0x{:08X}", platform::hashing_library_name, static_cast<std::uint32_t>(code));
}

}  // namespace

std::expected<VerifiedFile, std::string> verify_signature(const std::string& path, const std::string& signature_path,
                                                          std::string_view pinned_certificate_pem) {
  // An error left on this thread by earlier work would otherwise be reported as the reason for
  // this failure.
  ERR_clear_error();
  chain_error = X509_V_OK;

  // The signature: a small DER file.
  std::vector<unsigned char> der;
  if (FILE* file = std::fopen(signature_path.c_str(), "rb")) {
    unsigned char block[4096];
    std::size_t got = 0;
    // Stops after the first block that passes the cap, so at most 65536 + 4096 bytes are held. The
    // size test below then refuses the oversized file, and a missing one fails there as empty.
    while ((got = std::fread(block, 1, sizeof block, file)) > 0 && der.size() <= signature_cap) {
      der.insert(der.end(), block, block + got);
    }
    std::fclose(file);
  }
  if (der.empty() || der.size() > signature_cap) return std::unexpected(not_signed);
  const unsigned char* cursor = der.data();
  Cms cms(d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(der.size())));
  if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
    ERR_clear_error();
    return std::unexpected(not_signed);
  }

  // Trust only the pin, wherever it stands in the chain.
  Store store(X509_STORE_new());
  Bio pem(BIO_new_mem_buf(pinned_certificate_pem.data(), static_cast<int>(pinned_certificate_pem.size())));
  Certificate pin(pem ? PEM_read_bio_X509(pem.get(), nullptr, nullptr, nullptr) : nullptr);
  // Clears what parsing the pin may have queued, so reason_from_errors later sees errors from the
  // verification.
  ERR_clear_error();
  if (!store || !pin || X509_STORE_add_cert(store.get(), pin.get()) != 1) return std::unexpected(untrusted());
  // Lets the chain end at the pin even when it is an intermediate or leaf certificate rather than
  // a self-signed root.
  X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
  // CMS_verify checks for an S/MIME signing purpose by default, which a code signing certificate
  // need not have; the code signing usage is tested separately below.
  X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
  X509_STORE_set_verify_cb(store.get(), note_chain_error);

  // The file's SHA-256 comes from the same pass: the signature's own digest
  // when it signs a SHA-256 of the content, else a SHA-256 filter in front.
  ASN1_OCTET_STRING* signed_digest = nullptr;
  CMS_SignerInfo* first = nullptr;
  if (STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms.get());
      infos != nullptr && sk_CMS_SignerInfo_num(infos) > 0) {
    first = sk_CMS_SignerInfo_value(infos, 0);
    X509_ALGOR* digest_algorithm = nullptr;
    CMS_SignerInfo_get0_algs(first, nullptr, nullptr, &digest_algorithm, nullptr);
    bool sha256 = digest_algorithm != nullptr && OBJ_obj2nid(digest_algorithm->algorithm) == NID_sha256;
    // Without signed attributes there is no message digest attribute to reuse, so the digest
    // filter is needed.
    if (sha256 && CMS_signed_get_attr_count(first) > 0) {
      // The -3 makes the lookup fail when the attribute occurs more than once or has several
      // values. The result points into `cms` and is not freed here.
      signed_digest = static_cast<ASN1_OCTET_STRING*>(
          CMS_signed_get0_data_by_OBJ(first, OBJ_nid2obj(NID_pkcs9_messageDigest), -3, V_ASN1_OCTET_STRING));
    }
  }
  if (signed_digest != nullptr && ASN1_STRING_length(signed_digest) != 32) signed_digest = nullptr;
  Bio file(BIO_new_file(path.c_str(), "rb"));
  if (!file) {
    ERR_clear_error();
    return std::unexpected("the download could not be read");
  }
  BIO* digest = nullptr;
  Bio data;
  if (signed_digest != nullptr) {
    data.reset(file.release());
  } else {
    digest = BIO_new(BIO_f_md());
    BIO_set_md(digest, EVP_sha256());
    // BIO_push returns the head of the chain, so `data` owns both BIOs and `digest` is a borrowed
    // pointer, valid as long as `data` lives.
    data.reset(BIO_push(digest, file.release()));
  }

  // The file is passed as detached content, and CMS_BINARY keeps line endings from being
  // translated, which would change the digest of a binary file.
  if (CMS_verify(cms.get(), nullptr, store.get(), data.get(), nullptr, CMS_BINARY) != 1) {
    return std::unexpected(reason_from_errors());
  }
  ERR_clear_error();

  STACK_OF(X509)* signers = CMS_get0_signers(cms.get());
  X509* signer = signers != nullptr && sk_X509_num(signers) > 0 ? sk_X509_value(signers, 0) : nullptr;
  if (signer == nullptr) {
    // The stack belongs to the caller but the certificates in it belong to `cms`, so just the
    // stack is freed.
    sk_X509_free(signers);
    return std::unexpected("no signer");
  }
  // The flag has to be tested first: for a certificate without the extension,
  // X509_get_extended_key_usage returns all bits set, which would look like code signing.
  bool code_signing = (X509_get_extension_flags(signer) & EXFLAG_XKUSAGE) != 0 &&
                      (X509_get_extended_key_usage(signer) & XKU_CODE_SIGN) != 0;
  std::string subject = reversed_x500_name(X509_get_subject_name(signer));
  sk_X509_free(signers);
  if (!code_signing) {
    return std::unexpected(fmt::format("{} says 0x{:08X}", platform::hashing_library_name,
                                       static_cast<unsigned>(X509_V_ERR_INVALID_PURPOSE)));
  }

  // A verified signature's message digest is the content's digest.
  unsigned char hash[EVP_MAX_MD_SIZE];
  int length = 0;
  if (signed_digest != nullptr) {
    length = ASN1_STRING_length(signed_digest);
    std::memcpy(hash, ASN1_STRING_get0_data(signed_digest), static_cast<std::size_t>(length));
  } else {
    // On a digest BIO this returns the raw digest of what has passed through, so it must come
    // after CMS_verify has read the whole file.
    length = BIO_gets(digest, reinterpret_cast<char*>(hash), sizeof hash);
  }
  if (length <= 0) return std::unexpected("the download could not be read");
  std::string hex;
  // Two digits a byte with leading zeros, so 0x0a becomes "0a" and 32 bytes give 64 characters.
  for (int i = 0; i < length; ++i) hex += fmt::format("{:02x}", hash[i]);
  return VerifiedFile{std::move(subject), std::move(hex)};
}

}  // namespace bq::updates
