// The signature check of a downloaded release: a detached DER CMS signature
// that must chain to the one pinned publisher certificate.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace bq::updates {

struct VerifiedFile {
  std::string subject;  // the signer's subject, in the reversed X.500 form
  std::string sha256;   // of the file's bytes, taken in the same pass
};

// Checks `path` against its signature at `signature_path` (at most 64 KiB).
// The failure is the reason text of the user's sentence.
std::expected<VerifiedFile, std::string> verify_signature(const std::string& path, const std::string& signature_path,
                                                          std::string_view pinned_certificate_pem);

}  // namespace bq::updates
