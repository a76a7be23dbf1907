// The exit statuses of both programs.
#pragma once

constexpr int exit_success = 0;
constexpr int exit_failure = 1;           // the status of every failure
constexpr int exit_warnings_refused = 2;  // --strict: converted, but something was passed over
