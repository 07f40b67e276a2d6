// Compiled twice by cmake/RowProbe.cmake: the row that matches must compile, and each row under
// MISMATCHES must stop at the dispatcher's check of its body against the row's arguments, once.
#include "ipc/ipc.hpp"

namespace vorlo::ipc {

Command matches() {
  return handler("probe", takes(text_arg("key"), opt_u64_arg("n")), Windows::any(),
                 [](Shell&, std::string, std::optional<std::uint64_t>) -> Answer { return JsonText(); });
}

#ifdef MISMATCHES
// Another type than the reader's.
Command other_type() {
  return handler("probe", takes(text_arg("key")), Windows::any(), [](Shell&, std::uint64_t) -> Answer { return JsonText(); });
}
// The row's order swapped.
Command swapped() {
  return handler("probe", takes(text_arg("key"), u64_arg("n")), Windows::any(),
                 [](Shell&, std::uint64_t, std::string) -> Answer { return JsonText(); });
}
// An argument the row does not read.
Command unread() {
  return handler("probe", {}, Windows::any(), [](Shell&, std::string) -> Answer { return JsonText(); });
}
// An argument the body leaves out.
Command left_out() {
  return handler("probe", takes(text_arg("key"), opt_text_arg("extra")), Windows::any(),
                 [](Shell&, std::string) -> Answer { return JsonText(); });
}
// A reference, which a task would keep past the call.
Command by_reference() {
  return task("probe", takes(text_arg("key")), Windows::any(),
              [](Shell&, const std::string&) -> shell::Task<Answer> { co_return JsonText(); });
}
// A task body with a capture, which its frame would outlive.
Command captures() {
  int n = 0;
  return task("probe", {}, Windows::any(), [n](Shell&) -> shell::Task<Answer> { co_return JsonText(Json(n)); });
}
#endif

}  // namespace vorlo::ipc
