// A certificate name as text: its attributes last to first, each as key, "="
// and value, separated by ", " ("CN=Brightquill, O=Tavrin LLC, ..., C=US").
#pragma once

#include <string>

#include <openssl/x509.h>

namespace bq::updates {

std::string reversed_x500_name(const X509_NAME* name);

}  // namespace bq::updates
