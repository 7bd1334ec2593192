// The one shape of a platform call. The public function hands its work to
// api::call, which answers with an injected fault when a test asked for one,
// else runs the work, and records one trace line from the arguments' text:
//
//   HRESULT Surface::Lock(RECT* rect, DDSURFACEDESC* d, DWORD flags, HANDLE) {
//     return api::call("Lock", hresult, [&] { return lock(rect, d); },
//                      [&] { return args("surface=" + name(), "rect=" + rectText(rect), "flags=" +
//                      hex(flags)); });
//   }
//
// A call whose trace line must come before the effects it causes (messages
// sent to a window procedure, say) takes its injected result with
// api::injected, records with api::record, and then does its work.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/trace.h"

namespace device::api {

// The injected result of this call of `function`, in the call's own type.
template <typename Result>
std::optional<Result> injected(std::string_view function) {
  std::optional<int64_t> f = fault(function);
  if (!f) return std::nullopt;
  if constexpr (std::is_pointer_v<Result>)
    return reinterpret_cast<Result>(static_cast<uintptr_t>(*f));
  else
    return static_cast<Result>(*f);
}

// Records `function(describe()) -> format(result)` and hands the result
// back; the argument text is built only while a trace is recorded. A
// describe that takes the result may name what the call handed out.
template <typename Result, typename Format, typename Describe>
Result record(std::string_view function, Result result, Format&& format, Describe&& describe) {
  if (!tracing()) return result;
  if constexpr (std::is_invocable_v<Describe, Result>)
    traceCall(function, describe(result), format(result));
  else
    traceCall(function, describe(), format(result));
  return result;
}

// Records a call that hands nothing back: `function(describe()) -> void`.
template <typename Describe>
void recordVoid(std::string_view function, Describe&& describe) {
  if (tracing()) traceCall(function, describe(), "void");
}

// The injected fault of `function` if there is one, else work(); then the
// trace line. `format` writes the result (hresult, boolText, decimal ...).
template <typename Format, typename Work, typename Describe>
auto call(std::string_view function, Format&& format, Work&& work, Describe&& describe) {
  using Result = decltype(work());
  std::optional<Result> f = injected<Result>(function);
  return record(function, f ? *f : work(), format, describe);
}

// The describe of a call whose trace line names no arguments.
inline std::string noArgs() {
  return {};
}

// As call, for a call that may destroy what its arguments name: their text
// is taken before the work.
template <typename Format, typename Work, typename Describe>
auto callDescribedFirst(std::string_view function, Format&& format, Work&& work, Describe&& describe) {
  std::string arguments = tracing() ? std::string(describe()) : std::string();
  return call(function, format, work, [&] { return arguments; });
}

}  // namespace device::api

namespace device {

// One argument of a trace line: text as it stands, a number in decimal.
template <typename Part>
std::string argText(const Part& part) {
  if constexpr (std::is_convertible_v<const Part&, std::string_view>) {
    return std::string(std::string_view(part));
  } else {
    static_assert(std::is_integral_v<Part> && !std::is_same_v<Part, bool>,
                  "format the argument with its formatter (hex, handleText, quoted, rectText ...)");
    return std::to_string(part);
  }
}

// The arguments of a trace line, separated by ", ".
template <typename... Parts>
std::string args(const Parts&... parts) {
  std::string out;
  bool first = true;
  auto add = [&](const std::string& text) {
    if (!first) out += ", ";
    first = false;
    out += text;
  };
  (add(argText(parts)), ...);
  return out;
}

}  // namespace device
