/*
 * Walks a certificate name from its last entry to its first and appends each as key, "=" and
 * value. The key comes from the attribute's object identifier, and the value is converted to UTF-8
 * and quoted where its own characters could be read as structure.
 */
#include "updates/subject_name.h"

#include <string_view>

#include <openssl/asn1.h>
#include <openssl/objects.h>

namespace bq::updates {
namespace {

std::string key_of(const ASN1_OBJECT* object) {
  switch (OBJ_obj2nid(object)) {
    case NID_commonName: return "CN";
    case NID_organizationName: return "O";
    case NID_organizationalUnitName: return "OU";
    case NID_localityName: return "L";
    case NID_stateOrProvinceName: return "S";
    case NID_countryName: return "C";
    case NID_streetAddress: return "STREET";
    case NID_pkcs9_emailAddress: return "E";
    case NID_domainComponent: return "DC";
    case NID_title: return "T";
    case NID_givenName: return "G";
    case NID_initials: return "I";
    case NID_surname: return "SN";
    case NID_serialNumber: return "SERIALNUMBER";
    default: break;
  }
  char dotted[128];
  // The last argument asks for digits instead of a name, so a postal code attribute gets the key
  // "OID.2.5.4.17".
  OBJ_obj2txt(dotted, sizeof dotted, object, 1);
  return std::string("OID.") + dotted;
}

// A value with a separator, a quote, a line break or outer spaces is quoted,
// its quotes doubled.
std::string quoted_value(std::string_view value) {
  // The empty test must come first, since front() and back() are undefined on an empty view.
  bool quote = value.empty() || value.front() == ' ' || value.back() == ' ' ||
               value.find_first_of(",+=\"\n<>#;\r") != std::string_view::npos;
  if (!quote) return std::string(value);
  std::string out = "\"";
  for (char c : value) {
    // The value a"b comes out as "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

}  // namespace

std::string reversed_x500_name(const X509_NAME* name) {
  std::string out;
  int count = X509_NAME_entry_count(name);
  int previous_set = -1;
  for (int i = count - 1; i >= 0; --i) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    int set = X509_NAME_ENTRY_set(entry);
    // Entries of one multi-valued component share a set number and are joined by " + "; a new
    // number starts a new component.
    if (!out.empty()) out += set == previous_set ? " + " : ", ";
    previous_set = set;
    unsigned char* utf8 = nullptr;
    int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    // A failed conversion gives a negative length and leaves the pointer null, so the value shows
    // as an empty pair of quotes.
    std::string value = length >= 0 ? std::string(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length)) : "";
    OPENSSL_free(utf8);
    out += key_of(X509_NAME_ENTRY_get_object(entry)) + "=" + quoted_value(value);
  }
  return out;
}

}  // namespace bq::updates
