/*
 * Reads, writes and deletes passwords through libsecret, using one schema whose single attribute,
 * the target, identifies an entry. The calls are synchronous and block the calling thread until
 * the keyring answers. Errors are freed here and reach callers only as an empty result or false,
 * or not at all when deleting.
 */
#include "platform/secret_store.h"

#include <libsecret/secret.h>

#include <openssl/crypto.h>

#include <string>

namespace bq::platform {
namespace {

const SecretSchema* password_schema() {
  static const SecretSchema schema = {
      "com.brightquill.editor.Password",
      SECRET_SCHEMA_NONE,
      {{"target", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
  };
  return &schema;
}

bool valid_utf8(const char* data, gsize length) { return g_utf8_validate(data, static_cast<gssize>(length), nullptr); }

}  // namespace

std::optional<std::string> read_secret(std::string_view target) {
  // The view need not end in NUL, which the C interface requires.
  std::string key(target);
  GError* error = nullptr;
  SecretValue* value =
      secret_password_lookup_binary_sync(password_schema(), nullptr, &error, "target", key.c_str(), nullptr);
  if (error != nullptr) g_error_free(error);
  if (value == nullptr) return std::nullopt;
  gsize length = 0;
  const gchar* data = secret_value_get(value, &length);
  std::optional<std::string> out;
  // The bytes are copied out before the unref below, which may free them.
  if (data != nullptr && valid_utf8(data, length)) out.emplace(data, length);
  secret_value_unref(value);
  return out;
}

bool write_secret(std::string_view target, std::string_view secret) {
  std::string key(target);
  std::string buffer(secret);
  GError* error = nullptr;
  SecretValue* value = secret_value_new(buffer.data(), static_cast<gssize>(buffer.size()), "text/plain");
  // The secret value holds a copy of its own, so this one can be wiped before the store.
  // OPENSSL_cleanse is used because a plain memset of a dying buffer may be optimized away.
  OPENSSL_cleanse(buffer.data(), buffer.size());
  gboolean stored = secret_password_store_binary_sync(password_schema(), SECRET_COLLECTION_DEFAULT, key.c_str(), value,
                                                      nullptr, &error, "target", key.c_str(), nullptr);
  secret_value_unref(value);
  if (error != nullptr) g_error_free(error);
  return stored;
}

void delete_secret(std::string_view target) {
  std::string key(target);
  GError* error = nullptr;
  secret_password_clear_sync(password_schema(), nullptr, &error, "target", key.c_str(), nullptr);
  if (error != nullptr) g_error_free(error);
}

}  // namespace bq::platform
