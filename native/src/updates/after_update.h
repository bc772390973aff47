// Start-up steps left by an update: the old process and its executable, and the
// downloads of an earlier run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bq::updates {

// Removes "--after-update" and the process identifier after it, waits at most
// 30 seconds for that process to end and deletes the old executable copy.
void finish_after_update(std::vector<std::string>& arguments);

// Deletes the downloaded-updates folder of `product` with everything in it;
// never fails.
void clear_updates_folder(std::string_view product);

}  // namespace bq::updates
