#include "bridge/commands_workspace.h"

#include "workspace/search_cancel.h"

namespace bq::bridge {

Reply cancel_workspace_search(const Args& args, Context&) {
  workspace::cancel_search(args.required<std::string>("requestId"));
  return Json(nullptr);
}

}  // namespace bq::bridge
