#include "app/startup_args.h"

namespace bq::app {

std::vector<StartupFile> parse_startup_arguments(const std::vector<std::string>&, const std::string&) { return {}; }

}  // namespace bq::app
