#pragma once
// wfsc's exit codes, the same for every command.

namespace qv::tools::wfsc {

inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;     ///< the operation failed
inline constexpr int kUsage = 2;      ///< the command line is wrong
inline constexpr int kNotRunning = 3; ///< status: the service is not running

} // namespace qv::tools::wfsc
